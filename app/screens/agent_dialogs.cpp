/*
 * Builds three modal forms on one frame: one edits an agent, one creates an agent and one creates
 * a team. AgentFormDialog supplies a scrolling body and a fixed button row; each form fills the
 * body, mostly through addField, and connects the action button itself. Text and drop-down values
 * stay in their widgets until the action is pressed, whereas ticked skills and members are kept in
 * lists that follow the toggles. On the action a form gathers its values, closes, and then hands
 * them to the caller's callback, so storing them and dealing with a failure are up to the caller.
 */
#include "app/screens/agent_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/screens/agents_controller.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"

namespace orbilune::app::screens {

using core::AppColors;

namespace {

QFont px(int size, bool bold = false) {
  QFont f;
  f.setPixelSize(size);
  f.setBold(bold);
  return f;
}

// Works on both kinds of text field: the placeholder setter is not in their common base class, so
// the casts pick the right one, and another kind of widget would get the style but no hint. The
// hint's colour goes through the palette, as the style sheet sets none for it.
void decorate(QWidget* field, const QString& hint) {
  field->setStyleSheet(inputDecoration());
  QPalette pal = field->palette();
  pal.setColor(QPalette::PlaceholderText, AppColors::mutedText);
  field->setPalette(pal);
  if (auto* line = qobject_cast<QLineEdit*>(field)) line->setPlaceholderText(hint);
  if (auto* text = qobject_cast<QPlainTextEdit*>(field)) text->setPlaceholderText(hint);
}

QLineEdit* lineField(const char* name, const QString& hint, const QString& text, QWidget* parent) {
  auto* f = new QLineEdit(text, parent);
  f->setObjectName(QString::fromLatin1(name));
  decorate(f, hint);
  return f;
}

// A text field of up to lines lines.
QPlainTextEdit* linesField(const char* name, const QString& hint, const QString& text, int lines, QWidget* parent) {
  auto* f = new QPlainTextEdit(text, parent);
  f->setObjectName(QString::fromLatin1(name));
  // Tab moves to the next field instead of typing a tab character, so the form can be filled in
  // from the keyboard.
  f->setTabChangesFocus(true);
  decorate(f, hint);
  // The 22 px on top of the lines cover the 14 px of padding and border from inputDecoration, with
  // 8 to spare. With a line spacing of 18, two lines give 58 px; longer text scrolls inside.
  f->setFixedHeight(f->fontMetrics().lineSpacing() * lines + 22);
  return f;
}

// A drop-down whose first entry (the empty value) is its hint.
QComboBox* choice(const char* name, const QString& none, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // The empty string is the entry's data, so a reader of currentData() gets an empty id for "none"
  // and needs no special case for index 0.
  box->addItem(none, QString());
  return box;
}

// findData gives -1 for an id that is not in the list, such as that of a team no longer offered;
// max turns it into 0, the "none" entry, instead of leaving the box blank. The entries must be
// added before this is called.
void select(QComboBox* box, const QString& value) { box->setCurrentIndex(std::max(0, box->findData(value))); }

QWidget* heading(const QString& icon, const QString& title, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  QLabel* tile = widgets::iconLabel(icon, AppColors::accentViolet, 22);
  tile->setFixedSize(40, 40);
  tile->setAlignment(Qt::AlignCenter);
  QColor tint = AppColors::accentViolet;
  tint.setAlphaF(0.2f);
  // The colour has to be written as HexArgb: the plain name() drops the alpha, and the tile would
  // come out in solid violet, the same as its icon.
  tile->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(tint.name(QColor::HexArgb)));
  line->addWidget(tile);
  line->addWidget(widgets::plainLabel(title, px(18, true), AppColors::primaryText), 1);
  return row;
}

// A row that ticks its check box wherever it is pressed.
class CheckRow : public QFrame {
 public:
  CheckRow(const QString& title, const QString& subtitle, bool checked, std::function<void(bool)> onToggle,
           QWidget* parent)
      : QFrame(parent) {
    setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 6, 8, 6);
    box_ = new QCheckBox(title, this);
    // Set before the signal is connected, so the starting state does not reach onToggle. Otherwise
    // a skill that is already bound would be appended to the list a second time.
    box_->setChecked(checked);
    line->addWidget(box_);
    if (!subtitle.isEmpty()) {
      QLabel* sub = widgets::plainLabel(subtitle, px(12), AppColors::secondaryText);
      sub->setParent(this);
      sub->setMinimumWidth(0);
      line->addWidget(sub, 1);
    }
    // The one path to onToggle, whether the box itself or the rest of the row was pressed.
    connect(box_, &QCheckBox::toggled, this, [onToggle = std::move(onToggle)](bool on) { onToggle(on); });
  }
  QCheckBox* box() const { return box_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press on the check box is handled by the box and does not arrive here, so a click toggles
    // once. The subtitle label lets mouse events through to the row.
    if (event->button() == Qt::LeftButton) box_->toggle();
    QFrame::mouseReleaseEvent(event);
  }

 private:
  QCheckBox* box_;
};

// Caps the height of a list, so a long one scrolls in its own box and does not push the fields
// below it far down the form. The scroll area takes ownership of content, which may come without a
// parent.
QScrollArea* boundedBox(QWidget* content, int maxHeight, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(maxHeight);
  // The QScrollArea selector keeps the border and background from being applied to the rows
  // inside.
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:%1;border:1px solid %2;border-radius:8px;}")
                            .arg(AppColors::background.name(), AppColors::strongBorder.name()));
  content->setParent(scroll);
  scroll->setWidget(content);
  return scroll;
}

}  // namespace

FieldLabel::FieldLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  QFont f = px(13);
  f.setWeight(QFont::Medium);
  setFont(f);
  setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(AppColors::secondaryText.name()));
}

// field must not be null. The text is copied now, so a later change of the label would not reach
// the field's accessible name.
void FieldLabel::setField(QWidget* field) {
  setBuddy(field);
  field->setAccessibleName(text());
}

// The border is 1 px wide with and without focus, so that only its colour changes and the text
// does not shift.
QString inputDecoration() {
  return QStringLiteral(
             "QLineEdit, QPlainTextEdit { background:%1; color:%2; border:1px solid %3; border-radius:8px;"
             " padding:6px 10px; }"
             "QLineEdit:focus, QPlainTextEdit:focus { border:1px solid %4; }")
      .arg(AppColors::background.name(), AppColors::primaryText.name(), AppColors::strongBorder.name(),
           AppColors::accentViolet.name());
}

AgentFormDialog::AgentFormDialog(const QString& actionLabel, QWidget* parent) : QDialog(parent) {
  setProperty("themed", true);
  setModal(true);
  setMinimumWidth(520);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 22, 24, 18);
  outer->setSpacing(14);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  // Its parentWidget() is content, which the forms use as the parent of their fields; that holds
  // because the layout is installed on the widget right here.
  body_ = new QVBoxLayout(content);
  body_->setContentsMargins(0, 0, 6, 0);
  body_->setSpacing(8);
  scroll->setWidget(content);
  // The stretch goes to the scroll area, and the buttons are added below it, outside the scrolled
  // part, so they stay in view however long the form is.
  outer->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("agentDialogCancel"));
  cancel->setProperty("variant", QStringLiteral("text"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  // Not connected here, unlike the cancel button: each form decides whether the input will do
  // before it closes.
  action_ = new QPushButton(actionLabel, this);
  action_->setObjectName(QStringLiteral("agentDialogAction"));
  action_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;"
                                        "padding:8px 20px;font-weight:bold;}"
                                        "QPushButton:hover{background:%2;}")
                             .arg(AppColors::accentViolet.name(), AppColors::pressedViolet.name()));
  // Lets Enter in a one-line field trigger the action.
  action_->setDefault(true);
  buttons->addWidget(action_);
  outer->addLayout(buttons);
}

void AgentFormDialog::addField(const QString& label, QWidget* field) {
  auto* l = new FieldLabel(label, body_->parentWidget());
  l->setField(field);
  // The extra space above the label sets it apart from the field before, so that it is read with
  // the field below it.
  body_->addSpacing(6);
  body_->addWidget(l);
  body_->addWidget(field);
}

// ---- AgentConfigDialog

AgentConfigDialog::AgentConfigDialog(const RosterEntry& entry, const std::vector<models::Skill>& skills,
                                     const std::vector<models::Team>& teams, const std::vector<models::Soul>& souls,
                                     OnSave onSave, QWidget* parent)
    : AgentFormDialog(QStringLiteral("保存"), parent), serverId_(entry.serverId()), skills_(entry.agent.skills) {
  setObjectName(QStringLiteral("agentConfigDialog"));
  // The save writes to the stored agent when one overlays the preset: its
  // own identity fields are shown and kept, not the preset's.
  const models::Agent& own = entry.stored ? *entry.stored : entry.agent;
  // The title, the ticked skills and the prompt come from entry.agent; the name, role, load, team
  // and soul come from own. With a stored agent the two can differ.
  const QString title = QStringLiteral("配置 ") + entry.agent.name;
  setWindowTitle(title);
  QWidget* host = body()->parentWidget();
  QLabel* heading = widgets::plainLabel(title, px(18, true), AppColors::primaryText);
  heading->setObjectName(QStringLiteral("agentDialogTitle"));
  body()->addWidget(heading);

  name_ = lineField("agentConfigName", QStringLiteral("智能体名称"), own.name, host);
  addField(QStringLiteral("名称"), name_);
  role_ = linesField("agentConfigRole", QStringLiteral("智能体角色描述"), own.roleDescription, 2, host);
  addField(QStringLiteral("角色描述"), role_);
  maxLoad_ = lineField("agentConfigMaxLoad", QStringLiteral("1"), QString::number(own.maxLoad), host);
  // A hint to on-screen keyboards, not a check: other characters can still be typed, which is why
  // value() passes the text through parseMaxLoad.
  maxLoad_->setInputMethodHints(Qt::ImhDigitsOnly);
  addField(QStringLiteral("最大负载"), maxLoad_);

  team_ = choice("agentConfigTeam", QStringLiteral("不归属任何团队"), host);
  for (const models::Team& t : teams) team_->addItem(t.name, t.id);
  select(team_, own.teamId);
  addField(QStringLiteral("所属团队"), team_);
  soul_ = choice("agentConfigSoul", QStringLiteral("不指定人格"), host);
  for (const models::Soul& s : souls) soul_->addItem(s.name + QStringLiteral(" - ") + s.categoryName(), s.id);
  select(soul_, own.soulId);
  addField(QStringLiteral("灵魂人格 (可选)"), soul_);

  auto* checks = new QWidget;
  auto* column = new QVBoxLayout(checks);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(0);
  for (const models::Skill& s : skills) {
    // Copied for the lambda, since s refers to the caller's vector and the dialog may outlive it.
    const QString id = s.id;
    auto* row = new CheckRow(s.nameZh(), {}, skills_.contains(id), [this, id](bool on) { toggleSkill(id, on); },
                             checks);
    row->box()->setObjectName(QStringLiteral("agentConfigSkill_") + id);
    column->addWidget(row);
  }
  column->addStretch(1);
  QScrollArea* skillBox = boundedBox(checks, 180, host);
  skillBox->setObjectName(QStringLiteral("agentConfigSkills"));
  addField(QStringLiteral("绑定技能"), skillBox);

  // Built by hand instead of with linesField, because it may grow between two heights and uses a
  // fixed-width font.
  persona_ = new QPlainTextEdit(entry.agent.persona, host);
  persona_->setObjectName(QStringLiteral("agentConfigPersona"));
  persona_->setTabChangesFocus(true);
  decorate(persona_, QStringLiteral("输入智能体的灵魂人格提示词...\n例如：\n# 你的身份\n你是..."));
  persona_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Measured after the font is set, as the limits depend on it. A line spacing of 18 gives 6 * 18
  // + 22 = 130 px at least and 14 * 18 + 22 = 274 px at most.
  const int line = persona_->fontMetrics().lineSpacing();
  persona_->setMinimumHeight(line * 6 + 22);
  persona_->setMaximumHeight(line * 14 + 22);
  addField(QStringLiteral("灵魂人格提示词 (Prompt)"), persona_);

  auto* info = new QHBoxLayout;
  info->setSpacing(6);
  info->addWidget(widgets::iconLabel(QStringLiteral("info"), AppColors::secondaryText, 16));
  info->addWidget(widgets::plainLabel(QStringLiteral("完整的提示词定义智能体的行为、能力边界和交互风格"), px(12),
                                      AppColors::secondaryText),
                  1);
  body()->addLayout(info);

  connect(actionButton(), &QPushButton::clicked, this, [this, onSave = std::move(onSave)] {
    // The values are copied out before the dialog closes, so the callback works on locals. It runs
    // after close(), so a message it shows does not come up behind this modal form. An empty
    // callback is allowed and just closes the dialog.
    const services::AgentUpdate update = value();
    const QString id = serverId_;
    close();
    if (onSave) onSave(id, update);
  });
}

// The list keeps the order of ticking: from a, b, unticking a and ticking it again gives b, a. It
// relies on being called on real changes, as a second call with true would add the id twice.
void AgentConfigDialog::toggleSkill(const QString& id, bool on) {
  if (on) skills_.append(id);
  else skills_.removeOne(id);
}

// Returns the whole form, changed or not. Bound skills that are not among the offered ones have no
// check box, so they stay in skills_ and are passed on unchanged. "None" for the team or the soul
// comes out as an empty string.
services::AgentUpdate AgentConfigDialog::value() const {
  return {.name = name_->text(),
          .roleDescription = role_->toPlainText(),
          .maxLoad = parseMaxLoad(maxLoad_->text()),
          .skills = skills_,
          .teamId = team_->currentData().toString(),
          .soulId = soul_->currentData().toString(),
          .persona = persona_->toPlainText()};
}

// ---- CreateAgentDialog

CreateAgentDialog::CreateAgentDialog(const std::vector<models::Skill>& skills, const std::vector<models::Team>& teams,
                                     OnCreate onCreate, QWidget* parent)
    : AgentFormDialog(QStringLiteral("创建"), parent) {
  setObjectName(QStringLiteral("createAgentDialog"));
  setWindowTitle(QStringLiteral("创建智能体"));
  QWidget* host = body()->parentWidget();
  body()->addWidget(heading(QStringLiteral("psychology"), QStringLiteral("创建智能体"), host));
  name_ = lineField("createAgentName", QStringLiteral("例如：代码审查员"), {}, host);
  addField(QStringLiteral("智能体名称"), name_);
  role_ = linesField("createAgentRole", QStringLiteral("描述这个智能体的职责和能力"), {}, 2, host);
  addField(QStringLiteral("角色描述"), role_);

  auto* chips = new QWidget(host);
  chips->setObjectName(QStringLiteral("createAgentSkills"));
  auto* flow = new widgets::FlowLayout(chips, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const models::Skill& s : skills) {
    const QString id = s.id;
    auto* chip = new QPushButton(s.name, chips);
    chip->setObjectName(QStringLiteral("createAgentSkill_") + id);
    chip->setCheckable(true);
    chip->setProperty("variant", QStringLiteral("outlined"));
    // The fill of a checked chip is the accent at alpha 0x33, which is 51 of 255 or 0.2, the same
    // tint as the heading's tile.
    chip->setStyleSheet(QStringLiteral("QPushButton:checked{background:%1;border-color:%2;color:%2;}")
                            .arg(QColor(0x8B, 0x5C, 0xF6, 0x33).name(QColor::HexArgb), AppColors::accentViolet.name()));
    // The chips start unchecked and the form starts with no skills, so the first signal from a
    // chip is an append and the list stays in step with what is shown.
    connect(chip, &QPushButton::toggled, this, [this, id](bool on) {
      if (on) skills_.append(id);
      else skills_.removeOne(id);
    });
    flow->addWidget(chip);
  }
  addField(QStringLiteral("绑定技能（可选）"), chips);

  team_ = choice("createAgentTeam", QStringLiteral("不分配到团队"), host);
  for (const models::Team& t : teams) team_->addItem(t.name, t.id);
  addField(QStringLiteral("分配到团队（可选）"), team_);
  body()->addStretch(1);

  connect(actionButton(), &QPushButton::clicked, this, [this, onCreate = std::move(onCreate)] {
    // Leaves the form open with what has been entered, so the user can add a name and press again.
    if (name_->text().isEmpty()) return;
    const QString team = team_->currentData().toString();
    services::NewAgent agent{.name = name_->text(),
                             .roleDescription = role_->toPlainText(),
                             .skills = skills_,
                             .teamId = team.isEmpty() ? std::nullopt : std::optional(team)};
    close();
    if (onCreate) onCreate(agent);
  });
}

// ---- CreateTeamDialog

CreateTeamDialog::CreateTeamDialog(const QList<RosterEntry>& roster, OnCreate onCreate, QWidget* parent)
    : AgentFormDialog(QStringLiteral("创建"), parent) {
  setObjectName(QStringLiteral("createTeamDialog"));
  setWindowTitle(QStringLiteral("创建团队"));
  QWidget* host = body()->parentWidget();
  body()->addWidget(heading(QStringLiteral("groups"), QStringLiteral("创建团队"), host));
  name_ = lineField("createTeamName", QStringLiteral("输入团队名称"), {}, host);
  addField(QStringLiteral("团队名称"), name_);
  description_ = linesField("createTeamDescription", QStringLiteral("输入团队描述（可选）"), {}, 2, host);
  addField(QStringLiteral("团队描述"), description_);

  auto* rows = new QWidget;
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(0);
  // The note takes the place of the rows. It does not block the form, as a team may be created
  // without members.
  if (roster.isEmpty()) {
    QLabel* none = widgets::plainLabel(QStringLiteral("暂无智能体，请先创建智能体"), px(13), AppColors::secondaryText);
    none->setObjectName(QStringLiteral("createTeamNoAgents"));
    none->setAlignment(Qt::AlignCenter);
    column->addWidget(none);
  }
  for (const RosterEntry& e : roster) {
    // Members are listed by agent.id, whereas AgentConfigDialog saves under serverId().
    const QString id = e.agent.id;
    // The fallback keeps a second text on each row, because CheckRow leaves out an empty subtitle.
    const QString sub = e.agent.roleDescription.isEmpty() ? QStringLiteral("AI 助手") : e.agent.roleDescription;
    auto* row = new CheckRow(e.agent.name, sub, false, [this, id](bool) { toggleAgent(id); }, rows);
    row->box()->setObjectName(QStringLiteral("createTeamMember_") + id);
    column->addWidget(row);
  }
  column->addStretch(1);
  QScrollArea* members = boundedBox(rows, 220, host);
  members->setObjectName(QStringLiteral("createTeamMembers"));
  addField(QStringLiteral("选择智能体成员"), members);

  connect(actionButton(), &QPushButton::clicked, this, [this, onCreate = std::move(onCreate)] {
    // A name is the one thing asked for; the description and the member list may be empty.
    if (name_->text().isEmpty()) return;
    services::NewTeam team{.name = name_->text(), .description = description_->toPlainText(), .memberIds = members_};
    close();
    if (onCreate) onCreate(team);
  });
}

// Flips membership: removeOne returns false when the id is absent, and it is then appended. This
// matches the check boxes because the rows start unticked and the list empty; a row ticked from
// the start would need its id in members_ first, or the two would run opposite to each other.
void CreateTeamDialog::toggleAgent(const QString& id) {
  if (!members_.removeOne(id)) members_.append(id);
}

}  // namespace orbilune::app::screens
