#pragma once
// The agent catalogue the app ships for import, and how each department
// key is shown.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/models/imported_agent.h"

namespace orbilune::app::screens {

// The category drop-down's entries, "全部" first.
const QStringList& agentImportCategoryChoices();

// For a category key; a key not in the table shows as itself, with the
// robot icon and grey.
QString categoryDepartmentName(const QString& key);  // drop-down ("全部" reads "全部分类")
QString categoryShortName(const QString& key);       // card chip
QString categoryIcon(const QString& key);            // a glyph name of widgets/icons.h
QColor categoryColor(const QString& key);

// A new list of the built-in entries, always in the same order.
QList<models::ImportedAgent> cachedImportAgents();

}  // namespace orbilune::app::screens
