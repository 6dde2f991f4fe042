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

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/core/app_theme.h"
#include "app/core/guard.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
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

void snack(const QWidget* on, const QString& text, widgets::SnackKind kind,
           std::optional<std::chrono::milliseconds> duration = widgets::SnackBar::kDefaultDuration) {
  if (widgets::SnackBarHost* host = widgets::SnackBarHost::of(on)) {
    host->show(widgets::SnackBar{.text = text, .kind = kind, .duration = duration});
  }
}

enum TextPage { kTextLoading, kTextShown, kTextEmpty };
enum DayPage { kDaysLoading, kDaysEmpty, kDaysShown };
enum ResultPage { kResultsSearching, kResultsNone, kResultsShown };

}  // namespace

struct ChatHistoryScreen::SearchRun {
  int generation = 0;
  QString project;
  QString query;
  QList<QDate> days;
  qsizetype next = 0;
  QList<SearchResultItem> hits;
};

ChatHistoryScreen::ChatHistoryScreen(const QString& projectId, Go go, Options options, QWidget* parent)
    : QWidget(parent),
      logs_(*options.logs),
      go_(std::move(go)),
      projectId_(projectId),
      appDir_(options.appDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.appDir) {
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
  connect(clearField, &QAction::triggered, this, [this] { clearSearch(); });
  connect(searchField_, &QLineEdit::returnPressed, this, [this] { performSearch(); });
  connect(searchField_, &QLineEdit::textChanged, this,
          [this](const QString& text) { hits_.setMarkLength(int(text.size())); });
  barLayout->addWidget(searchField_);

  projectBox_ = new QComboBox;
  projectBox_->setObjectName(QStringLiteral("projectBox"));
  projectBox_->setMinimumWidth(180);
  projectBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(projectBox_, &QComboBox::activated, this,
          [this](int index) { chooseProject(projectBox_->itemData(index).toString()); });
  barLayout->addWidget(projectBox_);
  auto* refreshButton = new widgets::ZoIconBtn(QStringLiteral("refresh"), QStringLiteral("刷新"));
  refreshButton->setObjectName(QStringLiteral("refresh"));
  refreshButton->setOnPressed([this] { refresh(); });
  barLayout->addWidget(refreshButton);

  // Search results, under the bar while the search is open.
  resultsPanel_ = new QFrame;
  resultsPanel_->setObjectName(QStringLiteral("searchResults"));
  resultsPanel_->setAttribute(Qt::WA_StyledBackground);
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
    const SearchResultItem hit = hits_.hits()[index.row()];
    selectDate(hit.day);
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
    if (index.row() >= days_.files().size()) return;
    // A name that gives no day has nothing to open.
    if (const std::optional<QDate> day = days_.files()[index.row()].date()) selectDate(*day);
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
  export_->setOnPressed([this] { exportToFile(); });
  textHeader->addWidget(copy_);
  textHeader->addWidget(export_);
  textLayout->addLayout(textHeader);
  textStack_ = new QStackedWidget;
  textStack_->setObjectName(QStringLiteral("textStack"));
  textStack_->insertWidget(kTextLoading, spinnerPage());
  logView_ = new QTextEdit;
  logView_->setObjectName(QStringLiteral("logText"));
  logView_->setReadOnly(true);
  logView_->setAcceptRichText(false);
  logView_->setLineWrapMode(QTextEdit::WidgetWidth);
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
  layout->addWidget(resultsPanel_);
  layout->addLayout(body, 1);

  // Opening: both loads at once, as the refresh button does.
  selectedProject_ = projectId_;
  refresh();
}

ChatHistoryScreen::~ChatHistoryScreen() = default;

QString ChatHistoryScreen::exportDirectory() const { return appDir_ + QStringLiteral("/chat_logs/exports"); }

void ChatHistoryScreen::beginLoad() {
  ++loads_;
  render();
}

void ChatHistoryScreen::endLoad() { loads_ = std::max(0, loads_ - 1); }

void ChatHistoryScreen::refresh() {
  loadProjects();
  if (selectedProject_) loadLogFiles();
}

void ChatHistoryScreen::loadProjects() {
  beginLoad();
  logs_.listProjects().then(core::Guard(this), [this](const ChatLogService::Call<QStringList>::Outcome& ids) {
    endLoad();
    projects_ = ids.value_or(QStringList());
    if (!selectedProject_ && !projects_.isEmpty()) {
      selectedProject_ = projects_.front();
      loadLogFiles();
    }
    render();
  });
}

void ChatHistoryScreen::loadLogFiles() {
  if (!selectedProject_) return;
  const QString project = *selectedProject_;
  beginLoad();
  logs_.listLogFiles(project).then(
      core::Guard(this), [this, project](const ChatLogService::Call<QList<services::ChatLogFileInfo>>::Outcome& files) {
        endLoad();
        // A project chosen since then has its own list on the way.
        if (selectedProject_ != project) return render();
        days_.setFiles(files.value_or(QList<services::ChatLogFileInfo>()));
        if (!days_.files().isEmpty() && !selectedDay_) {
          selectedDay_ = days_.files().front().date();
          loadLogContent();
        }
        render();
      });
}

void ChatHistoryScreen::loadLogContent() {
  if (!selectedProject_ || !selectedDay_) return;
  const QString project = *selectedProject_;
  const QDate day = *selectedDay_;
  beginLoad();
  logs_.readLog(project, day).then(core::Guard(this),
                                   [this, project, day](const ChatLogService::Call<QString>::Outcome& text) {
                                     endLoad();
                                     // Only the day still selected is shown.
                                     if (selectedProject_ == project && selectedDay_ == day) {
                                       logText_ = text.value_or(QString());
                                     }
                                     render();
                                   });
}

void ChatHistoryScreen::selectDate(const QDate& day) {
  selectedDay_ = day;
  loadLogContent();
  render();
}

void ChatHistoryScreen::chooseProject(const QString& projectId) {
  selectedProject_ = projectId;
  selectedDay_.reset();
  loadLogFiles();
  render();
}

void ChatHistoryScreen::openSearch() {
  searchOpen_ = true;
  render();
  searchField_->setFocus(Qt::OtherFocusReason);
}

void ChatHistoryScreen::performSearch() {
  const QString query = searchField_->text();
  if (!selectedProject_ || query.trimmed().isEmpty()) {
    // The field goes away but keeps its text.
    ++searchGeneration_;
    searching_ = false;
    hits_.setHits({});
    searchOpen_ = false;
    return render();
  }
  auto run = std::make_shared<SearchRun>();
  run->generation = ++searchGeneration_;
  run->project = *selectedProject_;
  run->query = query;
  searching_ = true;
  render();
  logs_.listLogFiles(run->project)
      .then(core::Guard(this), [this, run](const ChatLogService::Call<QList<services::ChatLogFileInfo>>::Outcome& files) {
        if (run->generation != searchGeneration_) return;
        for (const services::ChatLogFileInfo& file : files.value_or(QList<services::ChatLogFileInfo>())) {
          // A file whose name gives no day fails the whole search.
          const std::optional<QDate> day = file.date();
          if (!day) return finishSearch(run, false);
          run->days << *day;
        }
        readNextForSearch(run);
      });
}

void ChatHistoryScreen::readNextForSearch(std::shared_ptr<SearchRun> run) {
  if (run->generation != searchGeneration_) return;
  if (run->next >= run->days.size()) return finishSearch(run, true);
  const QDate day = run->days[run->next++];
  logs_.readLog(run->project, day)
      .then(core::Guard(this), [this, run, day](const ChatLogService::Call<QString>::Outcome& text) {
        if (text) run->hits += searchLines(day, *text, run->query);
        readNextForSearch(run);
      });
}

void ChatHistoryScreen::finishSearch(const std::shared_ptr<SearchRun>& run, bool ok) {
  if (run->generation != searchGeneration_) return;
  searching_ = false;
  if (ok) {
    std::stable_sort(run->hits.begin(), run->hits.end(),
                     [](const SearchResultItem& a, const SearchResultItem& b) { return a.day > b.day; });
    hits_.setHits(run->hits);
  } else {
    hits_.setHits({});
  }
  render();
}

void ChatHistoryScreen::clearSearch() {
  ++searchGeneration_;
  searchField_->clear();
  hits_.setHits({});
  searchOpen_ = false;
  searching_ = false;
  render();
}

void ChatHistoryScreen::copyContent() {
  if (logText_.isEmpty()) return;
  QGuiApplication::clipboard()->setText(logText_);
  snack(this, QStringLiteral("已复制到剪贴板"), widgets::SnackKind::neutral, 2s);
}

void ChatHistoryScreen::exportToFile() {
  if (logText_.isEmpty() || !selectedProject_) return;
  const QString day = selectedDay_ ? ChatLogService::formatDay(*selectedDay_) : QString();
  logs_.exportLog(exportDirectory(), *selectedProject_, day, logText_)
      .then(core::Guard(this), [this](const ChatLogService::Call<QString>::Outcome& path) {
        if (path) {
          snack(this, QStringLiteral("已导出到: ") + *path, widgets::SnackKind::neutral, 3s);
        } else {
          snack(this, QStringLiteral("导出失败: ") + path.error(), widgets::SnackKind::error);
        }
      });
}

void ChatHistoryScreen::render() {
  openSearch_->setVisible(!searchOpen_);
  searchField_->setVisible(searchOpen_);

  if (projects_ != shownProjects_) {
    projectBox_->clear();
    for (const QString& id : projects_) projectBox_->addItem(QStringLiteral("项目: ") + id, id);
    shownProjects_ = projects_;
  }
  // A project without logs is not in the list: the box then shows none.
  projectBox_->setCurrentIndex(selectedProject_ ? int(projects_.indexOf(*selectedProject_)) : -1);
  projectBox_->setVisible(!projects_.isEmpty());

  resultsPanel_->setVisible(searchOpen_);
  resultCount_->setText(QStringLiteral("搜索结果: ") + QString::number(hits_.rowCount()) + QStringLiteral(" 条"));
  resultsStack_->setCurrentIndex(searching_ ? kResultsSearching : hits_.rowCount() == 0 ? kResultsNone : kResultsShown);

  days_.setSelectedDay(selectedDay_);
  dayStack_->setCurrentIndex(loading() ? kDaysLoading : days_.rowCount() == 0 ? kDaysEmpty : kDaysShown);

  dayTitle_->setText(selectedDay_ ? ChatLogService::formatDay(*selectedDay_) : QStringLiteral("选择日期查看聊天记录"));
  copy_->setVisible(!logText_.isEmpty());
  export_->setVisible(!logText_.isEmpty());
  showLogText();
  textStack_->setCurrentIndex(loading() ? kTextLoading : logText_.isEmpty() ? kTextEmpty : kTextShown);
}

void ChatHistoryScreen::showLogText() {
  if (logText_ == shownText_) return;
  shownText_ = logText_;
  logView_->setPlainText(logText_);
  // Line height is a block format: set it on every block after each text.
  QTextCursor all(logView_->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat spacing;
  spacing.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
  all.mergeBlockFormat(spacing);
}

navigation::RouteDef chatHistoryRoute(ChatHistoryScreen::Go go, ChatHistoryScreen::Options options) {
  return navigation::RouteDef{
      .path = QStringLiteral("/chat-history/:projectId"),
      .name = QStringLiteral("chat-history"),
      .build =
          [go = std::move(go), options](const core::RouteState& s) -> QWidget* {
            QString projectId = s.param(QStringLiteral("projectId"));
            if (projectId.isEmpty()) projectId = QStringLiteral("default");
            return new ChatHistoryScreen(projectId, go, options);
          },
  };
}

}  // namespace orbilune::app::screens
