/*
 * Shows one wrapped label whose text can be selected with the mouse.
 */
#include "app/widgets/plain_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orbilune::app::widgets {

PlainPage::PlainPage(const QString& text, QWidget* parent) : QWidget(parent), label_(new QLabel(text)) {
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The label was made without a parent; adding it to this layout makes the page its owner.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
}

QString PlainPage::text() const { return label_->text(); }

}  // namespace orbilune::app::widgets
