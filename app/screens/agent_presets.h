#pragma once
// The agents workbench's roster: the five built-in self-media agents, each of
// which a stored agent may lay its live state over, and the display tables
// of the roster (team names, status colours and texts).

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "app/models/agent.h"

namespace orbilune::app::screens {

// One agent of the roster: a preset, with the stored agent that overlays it.
struct RosterEntry {
  models::Agent agent;
  std::optional<models::Agent> stored;

  // The id the server knows this agent by: the stored agent's, else the
  // preset's. Starting and saving address it, since a preset overlaid by a
  // name or soul match has no stored record under its own id.
  const QString& serverId() const { return stored ? stored->id : agent.id; }
  bool operator==(const RosterEntry&) const = default;
};

// The five presets in their fixed order (made once).
const QList<models::Agent>& selfMediaAgentPresets();

// The presets alone, as the roster is when the stored agents cannot be read.
QList<RosterEntry> bareRoster(const QList<models::Agent>& presets);

// Each preset in order, overlaid by the first stored agent (in reply order)
// with the same id, name or soul id; the three tests are made on one stored
// agent before the next. The overlay takes status, running tasks, persona
// (unless blank) and skills (unless empty); the rest stays the preset's.
// Stored agents that overlay no preset are left out.
QList<RosterEntry> overlayRoster(const QList<models::Agent>& presets, const std::vector<models::Agent>& stored);

// The entries, in order, whose name or role contains search (both
// lower-cased; empty passes all) and whose team is teamFilter (empty passes
// all).
QList<RosterEntry> filteredRoster(const QList<RosterEntry>& roster, const QString& search, const QString& teamFilter);

// The department name of a team id, else the id itself.
QString teamDisplayName(const QString& teamId);

// The status dot of a list row.
QColor statusDotColor(models::AgentModelStatus status);

// The detail panel's status pill.
struct StatusLook {
  QString text;
  QColor color;
};
StatusLook statusLook(models::AgentModelStatus status);

// The first character upper-cased, "?" for an empty name.
QString agentAvatarLetter(const QString& name);

}  // namespace orbilune::app::screens
