/*
 * Builds the chat history page and keeps it in step with ChatHistoryController. Buttons, the
 * project box, the search field and clicks on rows call the controller; its changed signal leads
 * back to render(), which sets the widgets from the state. The two list models, shownProjects_ and
 * shownText_ remember what is on show, so render() replaces content only where it differs. In the
 * constructor the widgets come first, then the controller and its connections, and last a first
 * render(), which needs them all.
 */
#include "app/screens/chat_history_screen.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

#include "app/core/app_theme.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_loading.h"
#include "app/widgets/zo_marks.h"

namespace orbilune::app::screens {

using core::AppColors;
using services::ChatLogService;
using namespace std::chrono_literals;

namespace {

// Log lines and ids reach these labels.
using widgets::iconLabel;
using widgets::plainLabel;

QWidget* spinnerPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addStretch();
  layout->addWidget(new widgets::ZoLoading(32), 0, Qt::AlignHCenter);
  layout->addStretch();
  return page;
}

QWidget* centredText(const QString& text, const QString& name) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* label = plainLabel(text, core::appFont(14), AppColors::secondaryText);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  layout->addStretch();
  layout->addWidget(label);
  layout->addStretch();
  return page;
}

// Only the thin side is fixed, so the layout stretches the other. WA_StyledBackground has the
// widget paint the background from its style sheet.
QWidget* divider(Qt::Orientation orientation) {
  auto* line = new QWidget;
  line->setAttribute(Qt::WA_StyledBackground);
  if (orientation == Qt::Horizontal) {
    line->setFixedHeight(1);
  } else {
    line->setFixedWidth(1);
  }
  line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
  return line;
}

// The view owns neither model nor delegate: callers pass models held by the screen and delegates
// parented to it. The view's own selection is off because the selected day is drawn from
// SelectedRole; clicks still report their row. Mouse tracking reports moves with no button held,
// for the hover fill.
QListView* listView(QAbstractItemModel* model, QAbstractItemDelegate* delegate, const QString& name) {
  auto* view = new QListView;
  view->setObjectName(name);
  view->setModel(model);
  view->setItemDelegate(delegate);
  view->setFrameShape(QFrame::NoFrame);
  view->setMouseTracking(true);
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
  return view;
}

// Where no host is found for the widget, the message is dropped silently.
void snack(const QWidget* on, const QString& text, widgets::SnackKind kind,
           std::optional<std::chrono::milliseconds> duration = widgets::SnackBar::kDefaultDuration) {
  if (widgets::SnackBarHost* host = widgets::SnackBarHost::of(on)) {
    host->show(widgets::SnackBar{.text = text, .kind = kind, .duration = duration});
  }
}

// These values are page indexes of the three stacks. The constructor must insert the pages in
// ascending order, because QStackedWidget appends a page whose index lies past the end, and
// render() would then switch to the wrong one.
enum TextPage { kTextLoading, kTextShown, kTextEmpty };
enum DayPage { kDaysLoading, kDaysEmpty, kDaysShown };
enum ResultPage { kResultsSearching, kResultsNone, kResultsShown };

}  // namespace

// The button and list lambdas use controller_ before it is assigned further down. That works
// because they run only on user input, after construction has ended.
ChatHistoryScreen::ChatHistoryScreen(const QString& projectId, Go go, Options options, QWidget* parent)
    : QWidget(parent), go_(std::move(go)), projectId_(projectId) {
  setObjectName(QStringLiteral("ChatHistoryScreen"));
  const core::AppTheme theme = core::AppTheme::dark();

  // Top bar.
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("appBar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(16, 10, 16, 10);
  barLayout->setSpacing(12);
  auto* back = new widgets::ZoIconBtn(QStringLiteral("arrow_back"), QStringLiteral("返回"));
  back->setObjectName(QStringLiteral("back"));
  // The id must stay one path segment, so it is percent-encoded: "a/b" leads to "/chat/a%2Fb". The
  // result is pure ASCII, so fromLatin1 loses nothing.
  back->setOnPressed([this] {
    go_(QStringLiteral("/chat/") + QString::fromLatin1(QUrl::toPercentEncoding(projectId_)));
  });
  barLayout->addWidget(back);
  barLayout->addWidget(iconLabel(QStringLiteral("history"), AppColors::primaryBlue, 22));
  auto* title = plainLabel(QStringLiteral("聊天记录"), theme.appBarTitle, AppColors::primaryText);
  title->setObjectName(QStringLiteral("appBarTitle"));
  barLayout->addWidget(title);
  barLayout->addStretch();

  openSearch_ = new widgets::ZoIconBtn(QStringLiteral("search"), QStringLiteral("搜索聊天记录"));
  openSearch_->setObjectName(QStringLiteral("openSearch"));
  openSearch_->setOnPressed([this] { openSearch(); });
  barLayout->addWidget(openSearch_);
  searchField_ = new QLineEdit;
  searchField_->setObjectName(QStringLiteral("searchField"));
  searchField_->setPlaceholderText(QStringLiteral("输入关键词搜索..."));
  searchField_->setFixedWidth(320);
  searchField_->addAction(widgets::makeIcon(QStringLiteral("search"), AppColors::secondaryText),
                          QLineEdit::LeadingPosition);
  QAction* clearField =
      searchField_->addAction(widgets::makeIcon(QStringLiteral("close"), AppColors::secondaryText),
                              QLineEdit::TrailingPosition);
  clearField->setObjectName(QStringLiteral("clearSearchField"));
  // This cross and the one in the results header both empty the field and close the search,
  // whereas Enter on a blank field closes it and leaves the text.
  connect(clearField, &QAction::triggered, this, [this] { clearSearch(); });
  connect(searchField_, &QLineEdit::returnPressed, this, [this] { performSearch(); });
  // The mark follows the field as it is typed in, while the hits stay those of the last search:
  // after a search for "error", deleting two letters leaves three characters marked in each hit.
  connect(searchField_, &QLineEdit::textChanged, this,
          [this](const QString& text) { hits_.setMarkLength(int(text.size())); });
  barLayout->addWidget(searchField_);

  projectBox_ = new QComboBox;
  projectBox_->setObjectName(QStringLiteral("projectBox"));
  projectBox_->setMinimumWidth(180);
  projectBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // activated is sent only for a user's choice. render() also clears, fills and sets the box, and
  // with currentIndexChanged that would choose a project again.
  connect(projectBox_, &QComboBox::activated, this,
          [this](int index) { controller_->chooseProject(projectBox_->itemData(index).toString()); });
  barLayout->addWidget(projectBox_);
  auto* refreshButton = new widgets::ZoIconBtn(QStringLiteral("refresh"), QStringLiteral("刷新"));
  refreshButton->setObjectName(QStringLiteral("refresh"));
  refreshButton->setOnPressed([this] { controller_->refresh(); });
  barLayout->addWidget(refreshButton);

  // Search results, under the bar while the search is open.
  resultsPanel_ = new QFrame;
  resultsPanel_->setObjectName(QStringLiteral("searchResults"));
  resultsPanel_->setAttribute(Qt::WA_StyledBackground);
  // The selector names this one frame. Labels and stacked widgets are QFrames too, and a bare type
  // selector would give those inside the panel the same border.
  resultsPanel_->setStyleSheet(QStringLiteral("QFrame#searchResults { background: %1; border-bottom: 1px solid %2; }")
                                   .arg(AppColors::surface.name(), AppColors::border.name()));
  resultsPanel_->setMaximumHeight(200);
  auto* resultsLayout = new QVBoxLayout(resultsPanel_);
  resultsLayout->setContentsMargins(16, 8, 16, 8);
  resultsLayout->setSpacing(4);
  auto* resultsHeader = new QHBoxLayout;
  resultsHeader->setSpacing(8);
  resultsHeader->addWidget(iconLabel(QStringLiteral("search"), AppColors::secondaryText, 18));
  resultCount_ = plainLabel(QString(), theme.text.titleSmall, AppColors::primaryText);
  resultCount_->setObjectName(QStringLiteral("resultCount"));
  resultsHeader->addWidget(resultCount_);
  resultsHeader->addStretch();
  auto* closeSearch = new widgets::ZoIconBtn(QStringLiteral("close"), QStringLiteral("关闭搜索"),
                                             widgets::ZoIconBtnVariant::ghost, 32);
  closeSearch->setObjectName(QStringLiteral("closeSearch"));
  closeSearch->setOnPressed([this] { clearSearch(); });
  resultsHeader->addWidget(closeSearch);
  resultsLayout->addLayout(resultsHeader);
  resultsStack_ = new QStackedWidget;
  resultsStack_->setObjectName(QStringLiteral("resultsStack"));
  resultsStack_->insertWidget(kResultsSearching, spinnerPage());
  resultsStack_->insertWidget(kResultsNone, centredText(QStringLiteral("未找到匹配结果"), QStringLiteral("noHits")));
  hitList_ = listView(&hits_, new SearchHitDelegate(&hits_, this), QStringLiteral("hitList"));
  resultsStack_->insertWidget(kResultsShown, hitList_);
  resultsLayout->addWidget(resultsStack_, 1);
  connect(hitList_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (index.row() >= hits_.hits().size()) return;
    // A copy, because clearSearch() leads to render() emptying the model, which would leave a
    // reference dangling. The search closes only after the day has been handed on.
    const SearchResultItem hit = hits_.hits()[index.row()];
    controller_->selectDay(hit.day);
    clearSearch();
  });

  // The day list.
  auto* dayPane = new QWidget;
  dayPane->setFixedWidth(200);
  auto* dayLayout = new QVBoxLayout(dayPane);
  dayLayout->setContentsMargins(0, 12, 0, 8);
  dayLayout->setSpacing(8);
  auto* dayHeader = plainLabel(QStringLiteral("日期列表"), theme.text.titleSmall, AppColors::secondaryText);
  dayHeader->setContentsMargins(16, 0, 16, 0);
  dayLayout->addWidget(dayHeader);
  dayStack_ = new QStackedWidget;
  dayStack_->setObjectName(QStringLiteral("dayStack"));
  dayStack_->insertWidget(kDaysLoading, spinnerPage());
  dayStack_->insertWidget(kDaysEmpty, centredText(QStringLiteral("暂无记录"), QStringLiteral("noDays")));
  dayList_ = listView(&days_, new LogDayDelegate(this), QStringLiteral("dayList"));
  dayStack_->insertWidget(kDaysShown, dayList_);
  dayLayout->addWidget(dayStack_, 1);
  connect(dayList_, &QListView::clicked, this, [this](const QModelIndex& index) {
    // The row is looked up in files(), in the same order the model shows them, so the click needs
    // no parsing of the displayed text.
    if (index.row() >= days_.files().size()) return;
    // A name that gives no day has nothing to open.
    if (const std::optional<QDate> day = days_.files()[index.row()].date()) controller_->selectDay(*day);
  });

  // The text pane.
  auto* textPane = new QWidget;
  auto* textLayout = new QVBoxLayout(textPane);
  textLayout->setContentsMargins(16, 8, 16, 16);
  textLayout->setSpacing(8);
  auto* textHeader = new QHBoxLayout;
  textHeader->setSpacing(8);
  dayTitle_ = plainLabel(QString(), theme.text.titleMedium, AppColors::primaryText);
  dayTitle_->setObjectName(QStringLiteral("dayTitle"));
  dayTitle_->setMinimumHeight(40);
  textHeader->addWidget(dayTitle_);
  textHeader->addStretch();
  copy_ = new widgets::ZoIconBtn(QStringLiteral("content_copy"), QStringLiteral("复制全部"),
                                 widgets::ZoIconBtnVariant::glass, 36);
  copy_->setObjectName(QStringLiteral("copy"));
  copy_->setOnPressed([this] { copyContent(); });
  export_ = new widgets::ZoIconBtn(QStringLiteral("download"), QStringLiteral("导出到文件"),
                                   widgets::ZoIconBtnVariant::glass, 36);
  export_->setObjectName(QStringLiteral("export"));
  export_->setOnPressed([this] { controller_->exportDay(); });
  textHeader->addWidget(copy_);
  textHeader->addWidget(export_);
  textLayout->addLayout(textHeader);
  partialNote_ = plainLabel(QStringLiteral("日志过大，仅显示最新的部分"), theme.text.bodySmall, AppColors::secondaryText);
  partialNote_->setObjectName(QStringLiteral("partialNote"));
  textLayout->addWidget(partialNote_);
  textStack_ = new QStackedWidget;
  textStack_->setObjectName(QStringLiteral("textStack"));
  textStack_->insertWidget(kTextLoading, spinnerPage());
  logView_ = new QTextEdit;
  logView_->setObjectName(QStringLiteral("logText"));
  logView_->setReadOnly(true);
  logView_->setAcceptRichText(false);
  logView_->setLineWrapMode(QTextEdit::WidgetWidth);
  // Mouse and keyboard can both select, so a part of the log can be copied by hand, but nothing
  // can be edited or followed as a link.
  logView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  logView_->setFont(logFont(13));
  textStack_->insertWidget(kTextShown, logView_);
  auto* emptyText = new QWidget;
  auto* emptyLayout = new QVBoxLayout(emptyText);
  auto* emptyState = new widgets::ZoEmptyState(QStringLiteral("chat_bubble_outline"), QStringLiteral("暂无聊天记录"));
  emptyState->setObjectName(QStringLiteral("noText"));
  emptyLayout->addStretch();
  emptyLayout->addWidget(emptyState, 0, Qt::AlignHCenter);
  emptyLayout->addStretch();
  textStack_->insertWidget(kTextEmpty, emptyText);
  textLayout->addWidget(textStack_, 1);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(dayPane);
  body->addWidget(divider(Qt::Vertical));
  body->addWidget(textPane, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(divider(Qt::Horizontal));
  // The results sit in the layout between bar and body, so an open search pushes the body down
  // instead of covering it.
  layout->addWidget(resultsPanel_);
  layout->addLayout(body, 1);

  // An empty appDir falls back to the program's own directory. With "/opt/app" the exports go to
  // "/opt/app/chat_logs/exports".
  const QString appDir = options.appDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.appDir;
  // options.logs is dereferenced here, so it must be set. The controller keeps a reference to the
  // service, which therefore has to outlive it.
  controller_ = new ChatHistoryController(*options.logs, projectId_, appDir + QStringLiteral("/chat_logs/exports"), this);
  connect(controller_, &ChatHistoryController::changed, this, [this] { render(); });
  connect(controller_, &ChatHistoryController::exported, this, [this](const QString& path) {
    snack(this, QStringLiteral("已导出到: ") + path, widgets::SnackKind::neutral, 3s);
  });
  connect(controller_, &ChatHistoryController::exportFailed, this, [this](const QString& why) {
    snack(this, QStringLiteral("导出失败: ") + why, widgets::SnackKind::error);
  });
  // The controller began its loads in its own constructor, before changed was connected, so this
  // call is what first puts the loading state on the page.
  render();
}

ChatHistoryScreen::~ChatHistoryScreen() = default;

const ChatHistoryState& ChatHistoryScreen::state() const { return controller_->state(); }

QString ChatHistoryScreen::exportDirectory() const { return controller_->exportDirectory(); }

// The state opens first, so that render() can show the field before it is given the focus.
void ChatHistoryScreen::openSearch() {
  controller_->openSearch();
  searchField_->setFocus(Qt::OtherFocusReason);
}

// A blank search closes the field but keeps its text.
void ChatHistoryScreen::performSearch() { controller_->search(searchField_->text()); }

// Clearing the field also sets the mark length to 0 through textChanged. It starts no search,
// since that hangs on Enter.
void ChatHistoryScreen::clearSearch() {
  searchField_->clear();
  controller_->closeSearch();
}

// Copies the whole text from the state whatever is selected in the view. A partial log is copied
// as the part shown.
void ChatHistoryScreen::copyContent() {
  if (state().logText.isEmpty()) return;
  QGuiApplication::clipboard()->setText(state().logText);
  snack(this, QStringLiteral("已复制到剪贴板"), widgets::SnackKind::neutral, 2s);
}

// Runs on each change of state, also when nothing shown here is affected, so every step must bear
// repeating. Lists are compared before they are replaced, while visibility and page indexes are
// simply set again. The models are filled before the count and the pages are worked out from them.
void ChatHistoryScreen::render() {
  const ChatHistoryState& s = state();
  if (s.firstLoadEnded) widgets::PageLoad::markLoaded(this);
  openSearch_->setVisible(!s.searchOpen);
  searchField_->setVisible(s.searchOpen);

  // Refilled only when the list differs. The id is stored as item data beside the prefixed label,
  // and the choice is read back from that data.
  if (s.projects != shownProjects_) {
    projectBox_->clear();
    for (const QString& id : s.projects) projectBox_->addItem(QStringLiteral("项目: ") + id, id);
    shownProjects_ = s.projects;
  }
  // A project without logs is not in the list: the box then shows none.
  projectBox_->setCurrentIndex(s.selectedProject ? int(s.projects.indexOf(*s.selectedProject)) : -1);
  projectBox_->setVisible(!s.projects.isEmpty());

  if (s.hits != hits_.hits()) hits_.setHits(s.hits);
  resultsPanel_->setVisible(s.searchOpen);
  resultCount_->setText(QStringLiteral("搜索结果: ") + QString::number(hits_.rowCount()) + QStringLiteral(" 条"));
  // Searching is tested first, so the "no match" page can't appear while files are still being
  // read. A failed search ends with no hits and shows that same page.
  resultsStack_->setCurrentIndex(s.searching ? kResultsSearching : hits_.rowCount() == 0 ? kResultsNone : kResultsShown);

  if (s.days != days_.files()) days_.setFiles(s.days);
  // setFiles leaves the model's selection as it was, so the day is set after it, against the new
  // rows.
  days_.setSelectedDay(s.selectedDay);
  // loads counts everything in flight, so reading a single day's text also turns the day list to
  // its spinner.
  dayStack_->setCurrentIndex(s.loading() ? kDaysLoading : days_.rowCount() == 0 ? kDaysEmpty : kDaysShown);

  dayTitle_->setText(s.selectedDay ? ChatLogService::formatDay(*s.selectedDay) : QStringLiteral("选择日期查看聊天记录"));
  copy_->setVisible(!s.logText.isEmpty());
  export_->setVisible(!s.logText.isEmpty());
  showLogText();
  // Held back while anything loads, since logText and logPartial may still belong to the day
  // selected before.
  partialNote_->setVisible(s.logPartial && !s.loading() && !s.logText.isEmpty());
  // selectDay keeps the old text in the state until the reply comes. With loading tested first,
  // the spinner covers it meanwhile.
  textStack_->setCurrentIndex(s.loading() ? kTextLoading : s.logText.isEmpty() ? kTextEmpty : kTextShown);
}

// render() also runs for searches and project lists. Setting the same text again would cost the
// reader their selection and scroll position, so an unchanged text is left alone.
void ChatHistoryScreen::showLogText() {
  if (state().logText == shownText_) return;
  shownText_ = state().logText;
  logView_->setPlainText(shownText_);
  // Line height is a block format: set it on every block after each text.
  QTextCursor all(logView_->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat spacing;
  spacing.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
  all.mergeBlockFormat(spacing);
}

// The closure may build more than once, so it copies go and options into each new screen instead
// of moving them out. The screen is made without a parent and belongs to whoever calls build.
navigation::RouteDef chatHistoryRoute(ChatHistoryScreen::Go go, ChatHistoryScreen::Options options) {
  return navigation::RouteDef{
      .path = QStringLiteral("/chat-history/:projectId"),
      .name = QStringLiteral("chat-history"),
      .build =
          [go = std::move(go), options](const core::RouteState& s) -> QWidget* {
            QString projectId = s.param(QStringLiteral("projectId"));
            // An empty parameter opens the project "default", so the screen is not built with an
            // empty id.
            if (projectId.isEmpty()) projectId = QStringLiteral("default");
            return new ChatHistoryScreen(projectId, go, options);
          },
  };
}

}  // namespace orbilune::app::screens
