/*
 * Lays out the project chat page: a top bar over the sidebar, the workspace and a column with the
 * task input and the conversation. The controller, the room and the steps push changes; the first
 * and last redraw the title, sidebar and workspace, and the room redraws the conversation. Rows
 * are added in place when messages are only appended and rebuilt otherwise. New messages scroll
 * the list down unless the user has scrolled away from the end, which is tracked through the
 * scroll bar. User actions go back through the controller, whose outcomes appear as snack bars.
 */
#include "app/screens/project_chat_screen.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEasingCurve>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/providers/app_providers.h"
#include "app/screens/chat_task_board_view.h"
#include "app/screens/project_chat_controller.h"
#include "app/screens/project_chat_providers.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_loading.h"
#include "app/widgets/zo_marks.h"

namespace orbilune::app::screens {

namespace {

using core::AppColors;
using widgets::plainLabel;
using chat::ChatMessage;
using chat::SenderType;

constexpr int kSidebarWidth = 380;
constexpr int kBubbleMaxWidth = 400;
constexpr int kScrolledAwayPx = 100;

QFrame* divider(Qt::Orientation o) {
  auto* line = new QFrame;
  line->setFrameShape(o == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: %1; background: %1;").arg(AppColors::border.name()));
  if (o == Qt::Vertical) {
    // Only the thickness is fixed; the length is left to the layout.
    line->setFixedWidth(1);
  } else {
    line->setFixedHeight(1);
  }
  return line;
}

QLabel* avatar(int side) {
  // Integer arithmetic: a 32 px avatar gets a 19 px icon, and the radius of side / 2 below, 16 px,
  // makes the square a circle.
  auto* a = widgets::iconLabel(QStringLiteral("person"), AppColors::white, side * 3 / 5);
  a->setFixedSize(side, side);
  a->setAlignment(Qt::AlignCenter);
  a->setStyleSheet(QStringLiteral("border-radius: %1px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                  "stop:0 %2, stop:1 %3); color: white;")
                       .arg(side / 2)
                       .arg(AppColors::primaryBlue.name(), AppColors::accentViolet.name()));
  return a;
}

// One message of the conversation.
QWidget* chatBubble(const ChatMessage& m) {
  // A system message becomes a centred note and returns early. The user's own messages sit on the
  // right without a name; other senders sit on the left with their name above the bubble.
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("chatBubble"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  const QString content = m.message.content;
  if (m.senderType == SenderType::system) {
    layout->addStretch();
    layout->addWidget(widgets::iconLabel(QStringLiteral("info_outline"), AppColors::secondaryText, 14));
    auto* note = plainLabel(content, core::appFont(12), AppColors::secondaryText, widgets::Wrap::Yes);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(note);
    layout->addStretch();
    return row;
  }
  const bool mine = m.senderType == SenderType::user;
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  if (!mine) {
    column->addWidget(plainLabel(chat::senderDisplayName(m.message.senderId), core::appFont(11, 600),
                                 AppColors::secondaryText));
  }
  auto* bubble = new QLabel;
  // The style sheet below selects the label by this name, so the two must change together.
  bubble->setObjectName(QStringLiteral("bubbleText"));
  // Without this, QLabel guesses the format and would render a message that looks like HTML as
  // markup.
  bubble->setTextFormat(Qt::PlainText);
  bubble->setText(content);
  bubble->setWordWrap(true);
  bubble->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bubble->setMaximumWidth(kBubbleMaxWidth);
  bubble->setFont(core::appFont(13));
  const bool busy = m.agentStatus == chat::AgentStatus::busy;
  // The sender is tested before the status, so the busy fill can only appear on a bubble that is
  // not the user's.
  const QString fill = mine ? AppColors::primaryBlue.name() : busy ? QStringLiteral("#1E3A5F") : AppColors::raisedSurface.name();
  const QString text = mine ? QStringLiteral("#FFFFFF") : QStringLiteral("#F4F4F5");
  // %3 is the name of a property, not a value: it squares off the bottom corner on the avatar's
  // side to 4 px. It must follow border-radius, which would otherwise set that corner back to 14
  // px.
  bubble->setStyleSheet(QStringLiteral("QLabel#bubbleText { background: %1; color: %2; padding: 10px 12px; "
                                       "border-radius: 14px; %3: 4px; }")
                            .arg(fill, text, mine ? QStringLiteral("border-bottom-right-radius")
                                                  : QStringLiteral("border-bottom-left-radius")));
  column->addWidget(bubble, 0, mine ? Qt::AlignRight : Qt::AlignLeft);
  auto* time = plainLabel(m.message.createdAtLocal().toString(QStringLiteral("HH:mm")), core::appFont(10),
                          AppColors::mutedText);
  time->setObjectName(QStringLiteral("bubbleTime"));
  column->addWidget(time, 0, mine ? Qt::AlignRight : Qt::AlignLeft);
  // The same parts in mirrored order; the stretch pushes the row to its sender's side.
  if (mine) {
    layout->addStretch();
    layout->addLayout(column);
    layout->addWidget(avatar(32), 0, Qt::AlignTop);
  } else {
    layout->addWidget(avatar(32), 0, Qt::AlignTop);
    layout->addLayout(column);
    layout->addStretch();
  }
  return row;
}

// The input's Enter runs the send action.
class EnterFilter : public QObject {
 public:
  EnterFilter(std::function<void()> onEnter, QObject* parent) : QObject(parent), onEnter_(std::move(onEnter)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Key_Return is the main key and Key_Enter the one on the keypad. Returning true consumes
      // the press, so the line edit does not handle it as well.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        onEnter_();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onEnter_;
};

}  // namespace

ProjectChatScreen::ProjectChatScreen(core::AppProviders& providers, const navigation::PageNavigation& navigation,
                                     const QString& projectId, QWidget* parent)
    : QWidget(parent), providers_(providers), navigation_(navigation), projectId_(projectId) {
  setObjectName(QStringLiteral("ProjectChatScreen"));
  // The room and the steps come from the container by project id, so reopening the page finds the
  // same conversation. The controller is the page's child and goes with it.
  controller_ = new chat::ProjectChatController(
      providers.read(chat::projectChatServiceProvider), providers.read(chat::chatRoomsProvider).of(projectId),
      providers.read(chat::taskStepsProvider).of(projectId), providers.read(providers::desktopShellProvider),
      projectId, this);
  // Kept in a member so that the picker can be replaced. The Qt dialog returns an empty string
  // when cancelled.
  pickFile_ = [](QWidget* parent) { return QFileDialog::getOpenFileName(parent, QStringLiteral("选择文件")); };
  const core::AppTheme theme = core::AppTheme::dark();

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // Top bar.
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("appBar"));
  // Lets a style sheet paint the background of this plain QWidget.
  bar->setAttribute(Qt::WA_StyledBackground);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(16, 10, 16, 10);
  barLayout->setSpacing(12);
  auto* back = new widgets::ZoIconBtn(QStringLiteral("arrow_back"), QStringLiteral("返回"));
  back->setObjectName(QStringLiteral("back"));
  back->setOnPressed([this] { goBack(); });
  barLayout->addWidget(back);
  barLayout->addWidget(new widgets::ZoLogo(32));
  title_ = plainLabel(controller_->title(), theme.appBarTitle, AppColors::primaryText);
  title_->setObjectName(QStringLiteral("appBarTitle"));
  barLayout->addWidget(title_);
  barLayout->addStretch();
  auto* fresh = new widgets::ZoIconBtn(QStringLiteral("add"), QStringLiteral("新对话"));
  fresh->setObjectName(QStringLiteral("newConversation"));
  fresh->setOnPressed([this] { showNewConversationDialog(); });
  barLayout->addWidget(fresh);
  auto* history = new widgets::ZoIconBtn(QStringLiteral("history"), QStringLiteral("聊天记录"));
  history->setObjectName(QStringLiteral("chatHistory"));
  history->setOnPressed([this] {
    // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb". The encoded bytes are
    // ASCII, so fromLatin1 loses nothing.
    navigation_.go(QStringLiteral("/chat-history/") + QString::fromLatin1(QUrl::toPercentEncoding(projectId_)));
  });
  barLayout->addWidget(history);
  barLayout->addWidget(avatar(32));
  barLayout->addWidget(new widgets::ZoIconBtn(QStringLiteral("settings"), QStringLiteral("设置")));
  root->addWidget(bar);
  root->addWidget(divider(Qt::Horizontal));

  // The three columns.
  auto* columns = new QHBoxLayout;
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  root->addLayout(columns, 1);
  sidebar_ = new chat::LeftSidebar;
  connect(sidebar_, &chat::LeftSidebar::addTeamPressed, controller_, &chat::ProjectChatController::addTeam);
  connect(sidebar_, &chat::LeftSidebar::openSandboxPressed, controller_, [this] { controller_->openSandboxDir(); });
  columns->addWidget(sidebar_);
  columns->addWidget(divider(Qt::Vertical));
  workspace_ = new chat::ExecutionWorkspace;
  connect(workspace_, &chat::ExecutionWorkspace::refreshPressed, controller_, [this] { controller_->loadArtifacts(); });
  connect(workspace_, &chat::ExecutionWorkspace::openFolderPressed, controller_, [this] { controller_->openSandboxDir(); });
  // The stretch gives the workspace the width left over by the columns beside it.
  columns->addWidget(workspace_, 1);
  columns->addWidget(divider(Qt::Vertical));

  // The activity sidebar: the task input over the conversation.
  auto* side = new QWidget;
  side->setObjectName(QStringLiteral("commandActivitySidebar"));
  side->setFixedWidth(kSidebarWidth);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(16, 16, 16, 0);
  sideLayout->setSpacing(10);
  sideLayout->addWidget(plainLabel(QStringLiteral("下达任务"), theme.text.titleMedium, AppColors::primaryText));
  sideLayout->addWidget(plainLabel(QStringLiteral("描述目标，系统会拆解并分派给合适的智能体。"), core::appFont(12),
                                   AppColors::secondaryText, widgets::Wrap::Yes));
  auto* inputRow = new QHBoxLayout;
  inputRow->setSpacing(6);
  auto* attach = new widgets::ZoIconBtn(QStringLiteral("attach_file"), QStringLiteral("拖拽文件上传"),
                                        widgets::ZoIconBtnVariant::ghost, 36);
  attach->setObjectName(QStringLiteral("attach"));
  attach->setOnPressed([this] { pickAndUpload(); });
  inputRow->addWidget(attach);
  input_ = new QLineEdit;
  input_->setObjectName(QStringLiteral("taskInput"));
  input_->setPlaceholderText(QStringLiteral("输入消息/分配任务..."));
  input_->setAccessibleName(QStringLiteral("输入消息/分配任务..."));
  // The filter is owned by the field it watches. Enter and the send button run the same send().
  input_->installEventFilter(new EnterFilter([this] { send(); }, input_));
  inputRow->addWidget(input_, 1);
  auto* clear = new widgets::ZoIconBtn(QStringLiteral("close"), QStringLiteral("清空"), widgets::ZoIconBtnVariant::ghost, 36);
  clear->setObjectName(QStringLiteral("clear"));
  clear->setOnPressed([this] { clearInput(); });
  inputRow->addWidget(clear);
  auto* sendButton = new widgets::ZoButton(QStringLiteral("发送"), widgets::ZoButtonVariant::primary, widgets::ZoButtonSize::small);
  sendButton->setObjectName(QStringLiteral("send"));
  sendButton->setIcon(QStringLiteral("send"));
  sendButton->setOnPressed([this] { send(); });
  inputRow->addWidget(sendButton);
  sideLayout->addLayout(inputRow);
  sideLayout->addWidget(divider(Qt::Horizontal));
  auto* logHeading = new QHBoxLayout;
  logHeading->addWidget(widgets::iconLabel(QStringLiteral("list"), AppColors::secondaryText, 16));
  logHeading->addWidget(plainLabel(QStringLiteral("活动日志"), theme.text.titleSmall, AppColors::primaryText));
  logHeading->addStretch();
  sideLayout->addLayout(logHeading);

  chatPages_ = new QStackedWidget;
  // The empty state must be added first and the list second, because renderChat() picks them as
  // index 0 and 1.
  chatPages_->addWidget(widgets::makeEmptyChatState());
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("messageList"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  messagesHost_ = new QWidget;
  messagesLayout_ = new QVBoxLayout(messagesHost_);
  messagesLayout_->setContentsMargins(0, 0, 4, 8);
  messagesLayout_->setSpacing(4);
  // This stretch stays the last item for good: it keeps a short conversation at the top, and
  // rebuildMessages() inserts bubbles just before it.
  messagesLayout_->addStretch();
  scroll_->setWidget(messagesHost_);
  chatPages_->addWidget(scroll_);
  sideLayout->addWidget(chatPages_, 1);
  columns->addWidget(side);

  // Each animation step changes the bar's value and so calls onScroll(), which ignores it while
  // the animation runs. The finished connection below makes the one check that counts, at the end
  // position.
  scrollAnimation_ = new QPropertyAnimation(scroll_->verticalScrollBar(), "value", this);
  scrollAnimation_->setDuration(200);
  scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
  connect(scrollAnimation_, &QAbstractAnimation::finished, this, [this] { onScroll(); });

  // The workspace draws from both the page state and the steps, so a change in either redraws it.
  connect(controller_, &core::Notifier::changed, this, [this] { renderPage(); });
  connect(&controller_->steps(), &core::Notifier::changed, this, [this] { renderPage(); });
  connect(&controller_->chat(), &core::Notifier::changed, this, [this] { renderChat(); });
  // This comes after renderChat() for the same change, as the page connected to the room before
  // start() connected the controller. A first message has therefore already brought the list into
  // view when isVisible() is asked.
  connect(controller_, &chat::ProjectChatController::messagesAdded, this, [this] {
    if (!scrolledAway_ && scroll_->isVisible()) scrollToBottom();
  });
  connect(controller_, &chat::ProjectChatController::notice, this, [this](const QString& text, bool isError) {
    widgets::showSnackBar(this, text, isError ? widgets::SnackKind::error : widgets::SnackKind::neutral);
  });
  connect(controller_, &chat::ProjectChatController::conversationStarted, this, [this] {
    // Without a snack bar host around the page, the message is simply not shown.
    if (auto* host = widgets::SnackBarHost::of(this)) {
      host->show(widgets::SnackBar{.text = QStringLiteral("已开启新对话，历史记录已自动保存"),
                                   .duration = std::chrono::milliseconds(3000)});
    }
  });
  connect(controller_, &chat::ProjectChatController::firstLoadsEnded, this,
          [this] { widgets::PageLoad::markLoaded(this); });
  // The signals report only later changes, while a reopened room may already hold messages, so
  // both halves are drawn once here.
  renderPage();
  renderChat();
  // The loads start after the first frame.
  QTimer::singleShot(0, controller_, [this] { controller_->start(); });
}

ProjectChatScreen::~ProjectChatScreen() = default;

void ProjectChatScreen::renderPage() {
  title_->setText(controller_->title());
  sidebar_->render(controller_->state());
  workspace_->render(controller_->state(), controller_->steps().state());
}

void ProjectChatScreen::renderChat() {
  const chat::ChatState& s = controller_->chat().state();
  // Set before the rows are rebuilt, so the right page is up even when the list has just become
  // empty.
  chatPages_->setCurrentIndex(s.messages.isEmpty() ? 0 : 1);
  rebuildMessages();
}

void ProjectChatScreen::rebuildMessages() {
  const chat::ChatState& s = controller_->chat().state();
  // Appends only add rows; any other change lays the list out again.
  bool prefix = shownIds_.size() <= s.messages.size();
  // Shown a, b against a, b, c keeps both rows and adds c. Against x, a, b, with an older message
  // in front, or against a shorter list, the match fails and the rows are made afresh.
  for (int i = 0; prefix && i < shownIds_.size(); ++i) prefix = shownIds_[i] == s.messages[i].message.id;
  if (!prefix) {
    // Stops at one item so that the trailing stretch survives.
    while (messagesLayout_->count() > 1) {
      QLayoutItem* item = messagesLayout_->takeAt(0);
      // takeAt hands over the layout item but not its widget, so each is deleted. The load-more
      // row is left out because it is deleted below; doing so here would free it twice.
      if (item->widget() && item->widget() != loadMoreRow_) delete item->widget();
      delete item;
    }
    shownIds_.clear();
  }
  // The load-more row comes first while older messages may be loaded.
  if (loadMoreRow_) {
    // The row is made anew on each change, since it holds either a button or a spinner. Taking it
    // out first also lets it go back in at the very top.
    messagesLayout_->removeWidget(loadMoreRow_);
    delete loadMoreRow_;
    loadMoreRow_ = nullptr;
  }
  // Starts after the rows already shown, which is 0 when the list was just cleared.
  for (int i = shownIds_.size(); i < s.messages.size(); ++i) {
    QWidget* bubble = chatBubble(s.messages[i]);
    // Three bubbles and the stretch make a count of 4, so the new bubble goes in at 3, between
    // them.
    messagesLayout_->insertWidget(messagesLayout_->count() - 1, bubble);
    // A hidden widget takes no room in a layout, so the bubble is shown now for the scroll range
    // to include it.
    bubble->show();
    shownIds_ << s.messages[i].message.id;
  }
  if (s.hasMore && !s.messages.isEmpty()) {
    loadMoreRow_ = new QWidget;
    loadMoreRow_->setObjectName(QStringLiteral("loadMoreRow"));
    auto* row = new QHBoxLayout(loadMoreRow_);
    row->setContentsMargins(0, 4, 0, 4);
    row->addStretch();
    // While a page of older messages is loading, the spinner takes the button's place, so loading
    // cannot be pressed again.
    if (s.isLoading) {
      row->addWidget(new widgets::ZoLoading(20));
    } else {
      auto* more = new widgets::ZoButton(QStringLiteral("加载更多"), widgets::ZoButtonVariant::link, widgets::ZoButtonSize::small);
      more->setObjectName(QStringLiteral("loadMore"));
      more->setOnPressed([this] { controller_->chat().loadMore(); });
      row->addWidget(more);
    }
    row->addStretch();
    messagesLayout_->insertWidget(0, loadMoreRow_);
    loadMoreRow_->show();
  }
}

void ProjectChatScreen::scrollToBottom() {
  // After the next frame: the new rows laid out first, so the range is
  // the one they make.
  QTimer::singleShot(0, this, [this] {
    // Asked again because the page may have been hidden between the request and this timer.
    if (!scroll_->isVisible()) return;
    // Delivers the waiting layout requests now; otherwise maximum() could still be the value from
    // before the new rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar* bar = scroll_->verticalScrollBar();
    if (bar->value() == bar->maximum()) return;
    // A message that arrives during a scroll starts a new run from the current position to the new
    // end.
    scrollAnimation_->stop();
    scrollAnimation_->setStartValue(bar->value());
    scrollAnimation_->setEndValue(bar->maximum());
    scrollAnimation_->start();
  });
}

bool ProjectChatScreen::scrolling() const { return scrollAnimation_->state() == QAbstractAnimation::Running; }

void ProjectChatScreen::onScroll() {
  // Positions passed on the way down are not the user's doing and must not mark the list as
  // scrolled away.
  if (scrollAnimation_->state() == QAbstractAnimation::Running) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  // With a maximum of 900, a value of 820 is 80 px from the end and still follows new messages,
  // while 800 is 100 px away and does not. New rows raise the maximum without changing the value,
  // so they do not run this check by themselves.
  scrolledAway_ = bar->maximum() - bar->value() >= kScrolledAwayPx;
}

void ProjectChatScreen::send() {
  const QString text = input_->text();
  if (text.trimmed().isEmpty()) return;
  // The send ends later, so the field is watched by a QPointer that turns null if it is deleted.
  QPointer<QLineEdit> field(input_);
  controller_->send(text).then(core::Guard(this), [field](const auto& ok) {
    // ok tells whether there is a result and *ok whether the text was sent. In any other case the
    // text stays in the field for another try.
    if (ok && *ok && field) field->clear();
  });
}

void ProjectChatScreen::clearInput() { input_->clear(); }

void ProjectChatScreen::pickAndUpload() {
  const QString path = pickFile_ ? pickFile_(this) : QString();
  // Empty when the user cancelled or no picker is set.
  if (path.isEmpty()) return;
  controller_->upload(path);
}

void ProjectChatScreen::goBack() {
  // Skips the chat and its history, so Back leaves this pair of pages instead of moving between
  // them. With no other page to return to, or no lookup function set, it goes to "/social-ops".
  const auto previous = navigation_.previousLocation ? navigation_.previousLocation([](const core::RouteState& s) {
    return s.name != QLatin1String("chat") && s.name != QLatin1String("chat-history");
  })
                                                     : std::nullopt;
  navigation_.go(previous.value_or(QStringLiteral("/social-ops")));
}

void ProjectChatScreen::showNewConversationDialog() {
  const core::AppTheme theme = core::AppTheme::dark();
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("newConversationDialog"));
  dialog->setProperty("themed", true);
  dialog->setWindowTitle(QStringLiteral("开启新对话"));
  // The dialog is made with new on each call and frees itself once closed. The button handlers may
  // hold the bare pointer, since the buttons are its children.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(10);
  auto* heading = new QHBoxLayout;
  heading->addWidget(widgets::iconLabel(QStringLiteral("info_outline"), AppColors::primaryBlue, 22));
  heading->addWidget(plainLabel(QStringLiteral("开启新对话"), theme.text.titleMedium, AppColors::primaryText));
  heading->addStretch();
  layout->addLayout(heading);
  layout->addWidget(plainLabel(QStringLiteral("确定要开始新对话吗？"), core::appFont(14), AppColors::primaryText));
  for (const char* note : {"✓ 当前对话记录已自动保存", "✓ 您可以在「聊天记录」中查看历史对话",
                           "✓ 新的对话将从头开始，不会影响之前的记录"}) {
    layout->addWidget(plainLabel(QString::fromUtf8(note), core::appFont(13), AppColors::secondaryText));
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new widgets::ZoButton(QStringLiteral("取消"), widgets::ZoButtonVariant::ghost);
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setOnPressed([dialog] { dialog->reject(); });
  buttons->addWidget(cancel);
  auto* confirm = new widgets::ZoButton(QStringLiteral("确定，开启新对话"));
  confirm->setObjectName(QStringLiteral("confirm"));
  confirm->setOnPressed([this, dialog] {
    // The dialog is closed first, so the snack bar for the new conversation appears on the page
    // after it.
    dialog->accept();
    controller_->startNewConversation();
  });
  buttons->addWidget(confirm);
  layout->addLayout(buttons);
  // Window modal and without waiting: open() returns at once, and the answer arrives through the
  // button handlers above.
  dialog->open();
}

}  // namespace orbilune::app::screens
