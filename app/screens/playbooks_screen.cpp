/*
 * Draws the playbooks page and turns presses into controller calls. PlaybooksScreen holds the
 * controller, whose changed signal runs render(): it picks one of three stacked pages and pushes
 * the state down into the cards, which report presses back as signals. Typed text lives in the
 * fields and not in the state, so it is read at the moment of a press and overwritten only by
 * formFilled, executionInputCleared or a chosen template. Recording or editing a run goes through
 * a dialog, whose draft reaches the controller once the dialog was accepted.
 */
#include "app/screens/playbooks_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/providers/app_providers.h"
#include "app/screens/connector_export_service.h"
#include "app/widgets/columns_layout.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/info_card_list.h"
#include "app/widgets/labels.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_loading.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::screens {

using core::AppColors;
using services::PlaybookItem;
using services::PlaybookRunItem;
using widgets::DialogTextField;

namespace {

// A chip hands back the template's name, which PlaybookCreateCard turns into an index again. The
// entries are written out one by one, so a template added to kPlaybookTemplates gets no chip until
// it is listed here too.
constexpr std::array<widgets::PresetOption, 3> kTemplateChips{{
    {kPlaybookTemplates[0].name, kPlaybookTemplates[0].name, "auto_awesome"},
    {kPlaybookTemplates[1].name, kPlaybookTemplates[1].name, "auto_awesome"},
    {kPlaybookTemplates[2].name, kPlaybookTemplates[2].name, "auto_awesome"},
}};

// The explicit hide() matters: without it the label would appear together with its parent, as an
// empty line in the form.
QLabel* redMessage() {
  auto* label = widgets::plainLabel({}, core::AppTheme::dark().text.bodyMedium, AppColors::errorRed, widgets::Wrap::Yes);
  label->hide();
  return label;
}

// Empty text hides the label, so passing an empty string is how an earlier message is taken away.
void showMessage(QLabel* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

// The bordered box a card shows while it has nothing to list.
QWidget* emptyBox(const QString& heading, const QString& text) {
  const core::AppTheme theme = core::AppTheme::dark();
  auto* box = new QFrame;
  // The style rule names this object because QLabel is a QFrame too: a rule without the name would
  // also draw the border around the two labels inside.
  box->setObjectName(QStringLiteral("emptyBox"));
  box->setStyleSheet(QStringLiteral("#emptyBox { border: 1px solid %1; border-radius: 12px; }").arg(AppColors::border.name()));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 16, 16, 16);
  QFont bold = theme.text.titleSmall;
  bold.setWeight(QFont::DemiBold);
  column->addWidget(widgets::plainLabel(heading, bold, AppColors::primaryText, widgets::Wrap::Yes));
  column->addWidget(widgets::plainLabel(text, theme.text.bodyMedium, AppColors::secondaryText, widgets::Wrap::Yes));
  return box;
}

// A list inside the page's scrolling column shows all its rows itself.
void fitToRows(QListView* view) {
  // The height is fixed for the rows present now, so this has to run after each refill. A frame of
  // 1, no spacing and three rows of 56 give 2 + 3 * 56 = 170; an empty list keeps just its frame.
  int height = 2 * view->frameWidth();
  for (int row = 0; row < view->model()->rowCount(); ++row) height += view->sizeHintForRow(row) + 2 * view->spacing();
  view->setFixedHeight(std::max(height, 0));
}

QWidget* sideBySide(QWidget* left, QWidget* right) {
  auto* row = new QWidget;
  auto* columns = new widgets::ColumnsLayout({{680, 2}}, row, 16, 16);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->addWidget(left);
  columns->addWidget(right);
  return row;
}

}  // namespace

// --- editor card -----------------------------------------------------------

PlaybookCreateCard::PlaybookCreateCard(QWidget* parent)
    : widgets::FormPanel(QStringLiteral("创建运营 SOP"), QStringLiteral("先把能复用的内容生产、线索跟进或交付复盘动作写成 SOP。"), {},
                         parent) {
  setObjectName(QStringLiteral("playbookCreateCard"));
  // The card does not fill its own fields: it sends the index and the page writes the texts.
  // Template names must differ from each other, since the loop emits once for each match; a name
  // that matches none emits nothing.
  addChild(new widgets::PresetChips(kTemplateChips, [this](const QString& name) {
    for (int i = 0; i < static_cast<int>(kPlaybookTemplates.size()); ++i) {
      if (textOf(kPlaybookTemplates[static_cast<size_t>(i)].name) == name) emit templateChosen(i);
    }
  }));
  name_ = new DialogTextField(QStringLiteral("SOP 名称 *"));
  scenario_ = new DialogTextField(QStringLiteral("适用场景"));
  steps_ = new DialogTextField(QStringLiteral("执行步骤 *"), {.maxLines = 5});
  addChild(name_);
  addChild(scenario_);
  addChild(steps_);
  message_ = redMessage();
  addChild(message_);
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  main_ = new widgets::ZoButton(QStringLiteral("创建 SOP"));
  end_ = new widgets::ZoOutlineButton(QStringLiteral("结束编辑"), QStringLiteral("close"));
  row->addWidget(main_);
  row->addWidget(end_);
  row->addStretch(1);
  addChild(buttons);
  // Comes last because setMode() works on both buttons, which must exist by then. It gives them
  // their handlers and hides the end button.
  setMode(false, false);
}

// Sets titles, labels and handlers from the two flags alone, so it can run on each render. It
// leaves the three fields and the validation message as they are, which keeps half-typed text
// through a reload.
void PlaybookCreateCard::setMode(bool editing, bool saving) {
  editing_ = editing;
  saving_ = saving;
  setTitle(editing ? QStringLiteral("更新运营 SOP") : QStringLiteral("创建运营 SOP"));
  setDescription(editing ? QStringLiteral("更新当前 SOP 的适用场景和执行步骤，让后续执行继续对齐当前正式交付方式。")
                         : QStringLiteral("先把能复用的内容生产、线索跟进或交付复盘动作写成 SOP。"));
  if (saving) {
    main_->setLabel(editing ? QStringLiteral("保存中...") : QStringLiteral("创建中..."));
  } else {
    main_->setLabel(editing ? QStringLiteral("保存 SOP") : QStringLiteral("创建 SOP"));
    main_->setIcon(editing ? QStringLiteral("save") : QStringLiteral("add"));
  }
  main_->setLoading(saving);
  // This handler stays in place during a save too; handleCreate() itself turns the press away by
  // looking at saving_.
  main_->setOnPressed([this] { handleCreate(); });
  end_->setVisible(editing);
  // The empty function takes the action away while a save runs, so this button cannot end the
  // editing of the playbook being saved.
  end_->setOnPressed(editing && !saving ? std::function<void()>([this] { emit endEditingPressed(); })
                                        : std::function<void()>());
}

// isVisible() is also false while a parent is hidden, so a message comes back only when the card
// itself is showing.
QString PlaybookCreateCard::validationText() const { return message_->isVisible() ? message_->text() : QString(); }

// Takes the same way as a chip. The index is not checked here and the page uses it directly on
// kPlaybookTemplates, so it must lie from 0 to size - 1.
void PlaybookCreateCard::pressTemplate(int index) { emit templateChosen(index); }

// Checks name and steps, the two required fields; the scenario may stay blank. The message is set
// before the signal goes out, so a press that passes also clears the complaint of an earlier one.
// createPressed carries no text: the page reads the fields when it arrives.
void PlaybookCreateCard::handleCreate() {
  if (saving_) return;
  const std::optional<QString> missing = PlaybookDeliveryLogic::validatePlaybook(name_->text(), steps_->text());
  showMessage(message_, missing.value_or(QString()));
  if (!missing) emit createPressed();
}

// --- execution card --------------------------------------------------------

PlaybookExecutionCard::PlaybookExecutionCard(QWidget* parent)
    : widgets::FormPanel(QStringLiteral("执行 SOP"), {}, {}, parent) {
  setObjectName(QStringLiteral("playbookExecutionCard"));
  input_ = new DialogTextField(QStringLiteral("本次输入"), {.maxLines = 5});
  addChild(input_);
  execute_ = new widgets::ZoButton(QStringLiteral("执行并记录"));
  execute_->setIcon(QStringLiteral("play_arrow"));
  auto* row = new QHBoxLayout;
  row->addWidget(execute_);
  row->addStretch(1);
  auto* holder = new QWidget;
  holder->setLayout(row);
  row->setContentsMargins(0, 0, 0, 0);
  addChild(holder);
  // Needs execute_ to exist. The card starts without a selection, so the button has no action
  // until the first setState() with a playbook.
  setState(nullptr, false);
}

// Reads the playbook during the call and does not keep the pointer. The typed input is left alone;
// it is emptied through executionInputCleared.
void PlaybookExecutionCard::setState(const PlaybookItem* selected, bool executing) {
  setDescription(selected ? QStringLiteral("当前 SOP：") + selected->name
                          : QStringLiteral("先创建或选择一个 SOP，再让模型按 SOP 产出执行结果。"));
  execute_->setLabel(executing ? QStringLiteral("执行中...") : QStringLiteral("执行并记录"));
  execute_->setLoading(executing);
  // The button acts only with a selection and no execution under way. With a playbook selected and
  // executing true it gets the empty function, and the next render after the execution gives the
  // action back.
  execute_->setOnPressed(selected && !executing ? std::function<void()>([this] { emit executePressed(); })
                                                : std::function<void()>());
}

// --- library ---------------------------------------------------------------

PlaybookListCard::PlaybookListCard(QWidget* parent)
    : widgets::FormPanel(QStringLiteral("SOP 库"), QStringLiteral("客户交付过程中可复用的 SOP。"), {}, parent) {
  setObjectName(QStringLiteral("playbookListCard"));
  // The box and the list both sit in the card; setPlaybooks() shows exactly one of them.
  empty_ = emptyBox(QStringLiteral("还没有运营 SOP"),
                    QStringLiteral("先创建一个客户交付 SOP，把内容发布、私信跟进、复盘检查等动作沉淀成可执行步骤。"));
  list_ = new QListWidget;
  list_->setAccessibleName(QStringLiteral("SOP 库"));
  // The list is made as tall as its rows and the page does the scrolling, so a bar of its own
  // would have nothing to move.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setWordWrap(true);
  addChild(empty_);
  addChild(list_);
  // A tap or Enter on a row selects it; moving the selection by arrow
  // keys alone does not refill the editor.
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // The id goes out as its own string and not as the item: a state change made in answer runs
    // render(), and setPlaybooks() then deletes this item while the signal is still being
    // delivered.
    emit selected(item->data(Qt::UserRole).toString());
  });
  // One action can raise both signals, as a double click does, so the receiver of selected must
  // cope with the same id arriving again.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    emit selected(item->data(Qt::UserRole).toString());
  });
}

// Rebuilds all rows and marks the selected one. An id that is not among the playbooks leaves no
// row marked.
void PlaybookListCard::setPlaybooks(const std::vector<PlaybookItem>& playbooks, const std::optional<QString>& selectedId) {
  // Keeps clear() and setSelected() from sending the list's selection signals, which would look
  // like the user's doing.
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (const PlaybookItem& p : playbooks) {
    // The second line falls back to the status when the scenario is empty, so both lines have a
    // source: a playbook "A" without a scenario shows "A" over its status.
    auto* item = new QListWidgetItem(p.name + QLatin1Char('\n') + (p.scenario.isEmpty() ? p.status : p.scenario));
    // The click handlers read the id back from this role, so rows need no lookup by index.
    item->setData(Qt::UserRole, p.id);
    // A screen reader gets the name alone instead of the two-line text.
    item->setData(Qt::AccessibleTextRole, p.name);
    // The fixed height gives each row room for two lines, and fitToRows() adds up these hints: two
    // rows come to 112 plus frame and spacing.
    item->setSizeHint(QSize(0, 56));
    list_->addItem(item);
    // Has to follow addItem(): an item outside a list has no selection to join, and the call would
    // do nothing.
    if (selectedId && *selectedId == p.id) item->setSelected(true);
  }
  empty_->setVisible(playbooks.empty());
  list_->setVisible(!playbooks.empty());
  fitToRows(list_);
}

// --- runs ------------------------------------------------------------------

PlaybookRunsCard::PlaybookRunsCard(QWidget* parent)
    : widgets::FormPanel(QStringLiteral("最近执行结果"), QStringLiteral("每次执行都会沉淀为可复盘的运营记录。"), {}, parent) {
  setObjectName(QStringLiteral("playbookRunsCard"));
  empty_ = emptyBox(QStringLiteral("还没有执行记录"),
                    QStringLiteral("选择一个 SOP 并运行一次，把输入、输出和执行状态沉淀为客户可复盘的运营证据。"));
  cards_ = new widgets::InfoCardList;
  cards_->setAccessibleName(QStringLiteral("最近执行结果"));
  cards_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  addChild(empty_);
  addChild(cards_);
  // Card rows and runs_ share their index, as setRuns() builds one card per run in order. The
  // lambda goes through this, so it sees the runs of the latest setRuns(); a row outside them
  // gives null and the press is dropped.
  auto runAt = [this](int row) -> const PlaybookRunItem* {
    return row >= 0 && row < static_cast<int>(runs_.size()) ? &runs_[static_cast<size_t>(row)] : nullptr;
  };
  connect(cards_, &widgets::InfoCardList::cardTapped, this, [this, runAt](int row) {
    if (const PlaybookRunItem* run = runAt(row)) emit editPressed(*run);
  });
  connect(cards_, &widgets::InfoCardList::actionPressed, this, [this, runAt](int row, int action) {
    const PlaybookRunItem* run = runAt(row);
    if (!run) return;
    // Action 0 does the same as tapping the card, action 1 exports. These numbers must agree with
    // the order of the actions that runCard() puts on a card.
    if (action == 0) emit editPressed(*run);
    if (action == 1) emit exportPressed(*run);
  });
}

// The card keeps the runs themselves because the press handlers send out whole runs, not rows.
// runs_ is replaced before the cards are built from it, which keeps the two in step.
void PlaybookRunsCard::setRuns(std::vector<PlaybookRunItem> runs, bool withExport) {
  runs_ = std::move(runs);
  std::vector<widgets::InfoCardData> cards;
  for (const PlaybookRunItem& run : runs_) cards.push_back(PlaybookDeliveryLogic::runCard(run, withExport));
  cards_->setCards(std::move(cards));
  empty_->setVisible(runs_.empty());
  cards_->setVisible(!runs_.empty());
  fitToRows(cards_);
}

// --- run dialog ------------------------------------------------------------

ManualPlaybookRunDialog::ManualPlaybookRunDialog(const PlaybookItem& playbook, std::optional<PlaybookRunItem> run,
                                                 QWidget* parent)
    : widgets::FormDialog(run ? QStringLiteral("更新 SOP 执行记录") : QStringLiteral("手动记录 SOP 执行"),
                          run ? QStringLiteral("保存执行记录") : QStringLiteral("记录执行结果"), parent),
      mode_(run ? RunDialogMode::edit : RunDialogMode::record) {
  setObjectName(QStringLiteral("manualPlaybookRunDialog"));
  // The base class is built before mode_, so the titles passed to it test run directly; from here
  // on mode_ decides.
  const bool editing = mode_ == RunDialogMode::edit;
  submitButton()->setIcon(editing ? QStringLiteral("save") : QStringLiteral("checklist"));
  content()->addWidget(widgets::plainLabel(
      editing ? QStringLiteral("更新《%1》这次执行的产出、状态和复核备注，让运营证据继续对齐真实交付结果。").arg(playbook.name)
              : QStringLiteral("为《%1》补录一次已完成的人工执行结果，形成可复盘运营证据。").arg(playbook.name),
      core::AppTheme::dark().text.bodyMedium, AppColors::secondaryText, widgets::Wrap::Yes));
  const ManualPlaybookRunDraft initial = PlaybookDeliveryLogic::initialRunDraft(playbook, run);
  operator_ = new DialogTextField(QStringLiteral("执行人 *"));
  std::vector<widgets::DialogDropdown::Item> statuses;
  // Each status text serves as both value and label, so what the dropdown reports can go into the
  // draft unchanged.
  for (std::u16string_view s : kPlaybookRunStatuses) statuses.emplace_back(textOf(s), textOf(s));
  status_ = new widgets::DialogDropdown(QStringLiteral("执行状态"), std::move(statuses));
  input_ = new DialogTextField(QStringLiteral("本次输入 *"), {.maxLines = 4});
  output_ = new DialogTextField(QStringLiteral("执行产出 *"), {.maxLines = 6});
  review_ = new DialogTextField(QStringLiteral("复核备注"), {.maxLines = 3});
  for (QWidget* w : std::initializer_list<QWidget*>{operator_, status_, input_, output_, review_}) content()->addWidget(w);
  operator_->setText(initial.operatorName);
  input_->setText(initial.input);
  output_->setText(initial.output);
  review_->setText(initial.review);
  // The handler is attached only after setValue(), so the starting status is stored by hand.
  // Without this line, a submit with the dropdown untouched would not carry it.
  chosenStatus_ = initial.status;
  status_->setValue(initial.status);
  status_->setOnChanged([this](const QString& value) { chosenStatus_ = value; });
  // An edit sends neither: the run keeps the operator and input it was made with.
  operator_->setReadOnly(editing);
  input_->setReadOnly(editing);
  setOnSubmit([this] { submitDraft(); });
  resize(kMaxWidth, 760);
}

// A failed check leaves through fail() before draft_ is set. draft_ must be filled before
// succeed(), because the page reads it when the dialog finishes.
void ManualPlaybookRunDialog::submitDraft() {
  // The values go in by position: operator, status, input, output, review. Swapping two would
  // still compile, as they are all texts.
  const ManualPlaybookRunDraft d{operator_->text(), chosenStatus_, input_->text(), output_->text(), review_->text()};
  if (const auto missing = PlaybookDeliveryLogic::validateRunDraft(d, mode_)) return fail(*missing);
  // Only the stored draft is trimmed; the check above saw the texts as typed, and the fields keep
  // them.
  draft_ = d.trimmed();
  succeed();
}

// --- page ------------------------------------------------------------------

namespace {
// The app's exporter: a run's Markdown evidence through the connector export
// service, whose texts the page rewords.
PlaybookRunExporter connectorRunExporter(core::AppProviders& providers) {
  // The returned function holds providers by reference, so they must outlive the controller that
  // keeps it.
  return [&providers](const services::PlaybookItem& playbook, const services::PlaybookRunItem& run) {
    core::Completer<PlaybookRunExport, QString> done;
    // The callback gets its own copy of done, and completing that copy settles the Pending
    // returned below; mutable is needed because complete() is called on the captured copy. Either
    // branch completes it, so an export that failed ends the wait too, with its text as the error.
    ConnectorExportService::of(providers).exportPlaybookRun(playbook, run).then([done](const ExportCall::Outcome& o) mutable {
      if (o) {
        done.complete(PlaybookRunExport{ConnectorExportService::exportSuccessMessage(*o), o->record.filePath});
      } else {
        done.complete(std::unexpected(ConnectorExportService::exportFailureMessage(o.error())));
      }
    });
    return done.pending();
  };
}
}  // namespace

PlaybooksScreen::PlaybooksScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : PlaybooksScreen(providers, std::move(go), connectorRunExporter(providers), parent) {}

// Takes any exporter; an empty one makes canExport() false, and the runs are then drawn with
// withExport false. controller_ is a member and also has the page as QObject parent. That works
// because members are destroyed before the QWidget base deletes its children, and a destroyed
// child has already left that list.
PlaybooksScreen::PlaybooksScreen(core::AppProviders& providers, Go go, PlaybookRunExporter exporter, QWidget* parent)
    : QWidget(parent),
      providers_(providers),
      controller_(providers.read(providers::saasServiceProvider), std::move(exporter), this),
      go_(std::move(go)) {
  stack_ = new QStackedWidget;
  // Loading: one spinner over the whole page.
  auto* loading = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addWidget(new widgets::ZoLoading(40), 0, Qt::AlignCenter);
  // Failed: the text in red and the way to load again.
  auto* failed = new QWidget;
  auto* failedColumn = new QVBoxLayout(failed);
  failedColumn->addStretch(1);
  errorLabel_ = widgets::plainLabel({}, core::AppTheme::dark().text.bodyLarge, AppColors::errorRed, widgets::Wrap::Yes);
  errorLabel_->setAlignment(Qt::AlignCenter);
  failedColumn->addWidget(errorLabel_);
  reload_ = new widgets::ZoOutlineButton(QStringLiteral("重新加载"), QStringLiteral("refresh"));
  reload_->setOnPressed([this] { controller_.load(); });
  failedColumn->addWidget(reload_, 0, Qt::AlignCenter);
  failedColumn->addStretch(1);
  // Loaded: one scrolling column.
  auto* scroll = new QScrollArea;
  // The content follows the width of the viewport, which lets the texts wrap and the paired cards
  // rearrange instead of scrolling sideways.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  // Kept as a member because renderSummary() later inserts its two cards above the rows added
  // here.
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(24, 24, 24, 24);
  column_->setSpacing(16);
  editor_ = new PlaybookCreateCard;
  execution_ = new PlaybookExecutionCard;
  library_ = new PlaybookListCard;
  runs_ = new PlaybookRunsCard;
  column_->addWidget(sideBySide(editor_, execution_));
  column_->addWidget(sideBySide(library_, runs_));
  // Takes up spare height at the bottom, so the cards stay at the top of a tall window.
  column_->addStretch(1);
  scroll->setWidget(content);
  // render() picks the pages by number: 0 loading, 1 failed, 2 loaded. Keep this order and those
  // numbers together.
  stack_->addWidget(loading);
  stack_->addWidget(failed);
  stack_->addWidget(scroll);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);

  // The same press creates or updates; the controller decides by its selection, so nothing about
  // the mode is passed along.
  connect(editor_, &PlaybookCreateCard::createPressed, this, [this] {
    controller_.save(editor_->nameField()->text(), editor_->scenarioField()->text(), editor_->stepsField()->text());
  });
  // Overwrites all three fields, whatever was typed, but does not touch the selection. With a
  // playbook selected, a save afterwards updates that playbook with the template's texts.
  connect(editor_, &PlaybookCreateCard::templateChosen, this, [this](int index) {
    const PlaybookTemplate& t = kPlaybookTemplates[static_cast<size_t>(index)];
    editor_->nameField()->setText(textOf(t.name));
    editor_->scenarioField()->setText(textOf(t.scenario));
    editor_->stepsField()->setText(textOf(t.steps));
  });
  connect(editor_, &PlaybookCreateCard::endEditingPressed, &controller_, &PlaybooksController::endEditing);
  connect(execution_, &PlaybookExecutionCard::executePressed, this,
          [this] { controller_.execute(execution_->inputField()->text()); });
  connect(library_, &PlaybookListCard::selected, &controller_, &PlaybooksController::select);
  connect(runs_, &PlaybookRunsCard::editPressed, this, [this](const PlaybookRunItem& run) { openEditDialog(run); });
  connect(runs_, &PlaybookRunsCard::exportPressed, &controller_, &PlaybooksController::exportRun);

  // The controller's way to replace the editor's texts; no playbook empties the fields. render()
  // does not write them, or any state change would wipe what the user is typing.
  connect(&controller_, &PlaybooksController::formFilled, this, [this](const std::optional<PlaybookItem>& p) {
    editor_->nameField()->setText(p ? p->name : QString());
    editor_->scenarioField()->setText(p ? p->scenario : QString());
    editor_->stepsField()->setText(p ? p->steps : QString());
  });
  connect(&controller_, &PlaybooksController::executionInputCleared, this,
          [this] { execution_->inputField()->setText({}); });
  connect(&controller_, &PlaybooksController::snack, this, [this](const QString& text, bool isFailure) {
    widgets::showSnackBar(this, text, isFailure ? widgets::SnackKind::error : widgets::SnackKind::success);
  });
  connect(&controller_, &PlaybooksController::exported, this, [this](const QString& text, const QString& path) {
    // Without a host there is nowhere to show the snack, and the message is dropped.
    widgets::SnackBarHost* host = widgets::SnackBarHost::of(this);
    if (!host) return;
    // Fetched now so that the action holds only the shell and the path. It does not reach back
    // into the page, which may be gone when the user presses it.
    platform::DesktopShell* shell = &providers_.read(providers::desktopShellProvider);
    host->show({.text = text,
                .kind = widgets::SnackKind::success,
                .actionLabel = QStringLiteral("打开文件"),
                .onAction = [shell, path] { shell->showInFolder(path); },
                .duration = std::nullopt});
  });
  // Connected before load(), so that no change made during the load is missed.
  connect(&controller_, &core::Notifier::changed, this, &PlaybooksScreen::render);
  controller_.load();
  // The state starts with loading already true, so the first load need not announce a change; this
  // call makes sure the first picture is drawn.
  render();
}

// Works out the summary's label from the state rather than reading the hero card. The cast is
// there to call state() from a const method; the state is only read.
QString PlaybooksScreen::stageLabel() const {
  const PlaybooksState& s = const_cast<PlaybooksController&>(controller_).state();
  return PlaybookDeliveryLogic::stageLabel(!s.playbooks.empty(), !s.runs.empty(), s.anyCompleted());
}

// Returns null when no run can be recorded now. The dereference below relies on canRecordRun()
// being true only with a selection.
ManualPlaybookRunDialog* PlaybooksScreen::openRecordDialog() {
  if (!controller_.canRecordRun()) return nullptr;
  return openRunDialog(*controller_.state().selected(), std::nullopt);
}

// The playbook is looked up from the run and not taken from the selection. Null means no dialog
// opened: the playbook is not loaded or a run action is under way.
ManualPlaybookRunDialog* PlaybooksScreen::openEditDialog(const PlaybookRunItem& run) {
  const PlaybookItem* playbook = controller_.editablePlaybookOf(run);
  if (!playbook) return nullptr;
  return openRunDialog(*playbook, run);
}

// Returns at once, with the dialog still open; the outcome arrives through finished. The returned
// pointer must not be used after the dialog has closed.
ManualPlaybookRunDialog* PlaybooksScreen::openRunDialog(const PlaybookItem& playbook, std::optional<PlaybookRunItem> run) {
  auto* dialog = new ManualPlaybookRunDialog(playbook, run, this);
  // The deletion waits for the event loop, so the finished handler can still read draft().
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // run is captured as a copy, because a reload may replace the runs while the dialog is open.
  // Whether it is set decides between editing that run and recording a new one; cancelling reaches
  // neither.
  connect(dialog, &QDialog::finished, this, [this, dialog, run](int result) {
    if (result != QDialog::Accepted || !dialog->draft()) return;
    if (run) {
      controller_.editRun(*run, *dialog->draft());
    } else {
      controller_.recordRun(*dialog->draft());
    }
  });
  dialog->open();
  return dialog;
}

void PlaybooksScreen::renderSummary(const PlaybooksState& s) {
  const bool hasPlaybooks = !s.playbooks.empty();
  const bool completed = s.anyCompleted();
  const QString label = PlaybookDeliveryLogic::stageLabel(hasPlaybooks, !s.runs.empty(), completed);
  const QString description = PlaybookDeliveryLogic::description(s.contentAssets, s.leads, hasPlaybooks, completed);
  const QColor color = PlaybookDeliveryLogic::color(hasPlaybooks, completed);
  // The cards take their texts when built: build them again only when
  // what they show changed.
  const QString key = label + description + color.name() + QString::number(hasPlaybooks) + QString::number(completed);
  // hero_ is tested as well, so the first call builds the cards whatever the key is.
  if (key == summaryKey_ && hero_) return;
  summaryKey_ = key;
  // Deleting a card also takes it out of column_, so the inserts below put the new pair back at
  // positions 0 and 1. On the first call both are null and the deletes do nothing.
  delete hero_;
  delete status_;
  hero_ = new widgets::SummaryHeroCard(QStringLiteral("运营 SOP"), label, description, color);
  widgets::ConnectorInfoCard::Params card{
      .title = QStringLiteral("SOP 交付状态"),
      .body = description,
      .icon = QStringLiteral("checklist"),
      .color = color,
      .statusLabel = completed ? QStringLiteral("已形成执行证据") : QStringLiteral("待执行验证"),
  };
  // One playbook and no completed run gives execute, record by hand and the way to the connector
  // page. Without playbooks there is nothing to run: the primary action stays unset and the
  // secondary one reloads.
  if (hasPlaybooks) {
    // Uses the text of the execution card's field, so this button and that card's own do the same.
    card.primary = {QStringLiteral("执行 SOP"), [this] { controller_.execute(execution_->inputField()->text()); },
                    QStringLiteral("play_arrow")};
    card.secondary = {QStringLiteral("手动记录执行"), [this] { openRecordDialog(); }, QStringLiteral("edit")};
  } else {
    card.secondary = {QStringLiteral("刷新状态"), [this] { controller_.load(); }, QStringLiteral("refresh")};
  }
  card.tertiary = completed ? widgets::CardAction{QStringLiteral("下一步：交付报告"),
                                                  [this] { go_(QStringLiteral("/delivery-report")); }, {}}
                            : widgets::CardAction{QStringLiteral("去复核 Connector"),
                                                  [this] { go_(QStringLiteral("/connector")); }, {}};
  status_ = new widgets::ConnectorInfoCard(std::move(card));
  status_->setObjectName(QStringLiteral("playbookStatusCard"));
  column_->insertWidget(0, hero_);
  column_->insertWidget(1, status_);
}

void PlaybooksScreen::render() {
  const PlaybooksState& s = controller_.state();
  // Loading is tested before the error and the error before the content, so a reload covers an old
  // failure with the spinner, and a failed reload hides playbooks that are still in the state.
  if (s.loading) {
    stack_->setCurrentIndex(0);
  } else if (s.error) {
    errorLabel_->setText(*s.error);
    stack_->setCurrentIndex(1);
  } else {
    stack_->setCurrentIndex(2);
  }
  // From here on the cards are updated whichever page is showing, so the loaded page is already
  // current when it comes to the front.
  renderSummary(s);
  // Points into the state's playbooks, so it is used within this call and not stored.
  const PlaybookItem* selected = s.selected();
  editor_->setMode(selected != nullptr, s.saving);
  execution_->setState(selected, s.executing);
  library_->setPlaybooks(s.playbooks, s.selectedId);
  // This card gets the runs for the selection, while the summary above counts the runs of the
  // whole workspace; the two can differ.
  runs_->setRuns(s.selectedRuns(), controller_.canExport());
  // True once the first load has ended, even with an error, so a failed page counts as loaded too.
  // It runs again on each later render.
  if (s.settled) widgets::PageLoad::markLoaded(this);
}

}  // namespace orbilune::app::screens
