#pragma once
// The agents workbench's dialogs: an agent's settings, a new agent and a new
// team. Each only gathers the input and hands it to the workbench, which
// closes the dialog before it sends.

#include <QDialog>
#include <QLabel>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "app/screens/agent_presets.h"
#include "app/services/agents_service.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace orbilune::app::screens {

// The small grey label above a dialog field; the field is its buddy and is
// named by it.
class FieldLabel : public QLabel {
  Q_OBJECT
 public:
  explicit FieldLabel(const QString& text, QWidget* parent = nullptr);
  void setField(QWidget* field);
};

// The dialogs' plain fields: a filled near-black box, a thin grey frame that
// turns violet with the focus, and a dim hint.
QString inputDecoration();

// A dialog of the workbench: themed, a scrolling body, and "取消" beside a
// violet action button at the foot.
class AgentFormDialog : public QDialog {
  Q_OBJECT
 public:
  AgentFormDialog(const QString& actionLabel, QWidget* parent);
  QPushButton* actionButton() const { return action_; }

 protected:
  QVBoxLayout* body() const { return body_; }
  // Adds a label and its field to the body.
  void addField(const QString& label, QWidget* field);

 private:
  QVBoxLayout* body_;
  QPushButton* action_;
};

// An agent's settings. The working values start from the roster entry; an
// entry a stored agent overlays takes its name, role, load, team and soul
// from that agent, which is the record the save goes to.
class AgentConfigDialog : public AgentFormDialog {
  Q_OBJECT
 public:
  using OnSave = std::function<void(const QString& serverId, const services::AgentUpdate& update)>;
  AgentConfigDialog(const RosterEntry& entry, const std::vector<models::Skill>& skills,
                    const std::vector<models::Team>& teams, const std::vector<models::Soul>& souls, OnSave onSave,
                    QWidget* parent);

  // The values as they stand.
  services::AgentUpdate value() const;
  const QStringList& skills() const { return skills_; }

 private:
  void toggleSkill(const QString& id, bool on);

  QString serverId_;
  QLineEdit* name_;
  QPlainTextEdit* role_;
  QLineEdit* maxLoad_;
  QComboBox* team_;
  QComboBox* soul_;
  QPlainTextEdit* persona_;
  QStringList skills_;
};

class CreateAgentDialog : public AgentFormDialog {
  Q_OBJECT
 public:
  using OnCreate = std::function<void(const services::NewAgent& agent)>;
  CreateAgentDialog(const std::vector<models::Skill>& skills, const std::vector<models::Team>& teams,
                    OnCreate onCreate, QWidget* parent);
  const QStringList& selectedSkills() const { return skills_; }

 private:
  QLineEdit* name_;
  QPlainTextEdit* role_;
  QComboBox* team_;
  QStringList skills_;
};

class CreateTeamDialog : public AgentFormDialog {
  Q_OBJECT
 public:
  using OnCreate = std::function<void(const services::NewTeam& team)>;
  CreateTeamDialog(const QList<RosterEntry>& roster, OnCreate onCreate, QWidget* parent);

  // Drops id from the members when there, else appends it.
  void toggleAgent(const QString& id);
  const QStringList& memberIds() const { return members_; }

 private:
  QLineEdit* name_;
  QPlainTextEdit* description_;
  QStringList members_;
};

}  // namespace orbilune::app::screens
