// The project chat page in the running window against the real
// orbilune-server: the empty page of a new project, a task typed and sent
// with the coordinator's answer, the input's clear and blank Enter, an
// upload, a new conversation, the history link, the page's back, and a send
// with the server gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/app_router.h"
#include "app/screens/project_chat_providers.h"
#include "app/tests/chat_page_live_test.h"
#include "app/testing/wait.h"
#include "app/tests/live_app_test.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_marks.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;
using screens::ProjectChatScreen;

// Types text as one key press (QTest's key clicks take Latin-1 only).
class ProjectChatPageLive : public ChatPageLiveTest {
 protected:
  // Only labels named "bubbleText" that are not hidden inside the page count. isVisibleTo(page)
  // asks whether a label would show if the page did, so the answer does not depend on the window
  // being shown. The callers look texts up with contains() and do not rely on their order.
  static QStringList bubbleTexts(QWidget* page) {
    QStringList out;
    for (auto* l : page->findChildren<QLabel*>("bubbleText")) {
      if (l->isVisibleTo(page)) out << l->text();
    }
    return out;
  }
  // Compares a label's whole text, so a label that only contains the text does not match.
  bool hasVisibleText(QWidget* page, const QString& text) {
    for (auto* l : page->findChildren<QLabel*>()) {
      if (l->isVisibleTo(page) && l->text() == text) return true;
    }
    return false;
  }
  static bool emptyChatShown(QWidget* page) {
    for (auto* e : page->findChildren<widgets::ZoEmptyState*>()) {
      if (e->isVisibleTo(page) && e->title() == "暂无消息，开始对话吧") return true;
    }
    return false;
  }
  // Calls press() on the control itself and sends no mouse event, so the control's position on the
  // page does not matter. ASSERT_TRUE leaves only this helper: a missing control is recorded as a
  // failure, but the calling test goes on.
  void press(QWidget* page, const char* name) {
    auto* c = page->findChild<widgets::ZoControl*>(name);
    ASSERT_TRUE(c) << name;
    c->press();
  }
};

TEST_F(ProjectChatPageLive, ANewProjectShowsItsEmptyPageAndATaskGetsAnAnswer) {
  const QString p = makeProject();
  ASSERT_FALSE(p.isEmpty());
  ProjectChatScreen* page = open(p);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->findChild<QLabel*>("appBarTitle")->text(), QString("Velmora"));
  EXPECT_TRUE(hasVisibleText(page, "下达任务"));
  EXPECT_TRUE(emptyChatShown(page));

  QLineEdit* input = page->input();
  input->setFocus();
  // The blanks at both ends are part of the check: the bubble must read exactly "帮我写一份周报", so the
  // text has to be trimmed on its way into the message.
  typeText(input, "  帮我写一份周报  ");
  QTest::keyClick(input, Qt::Key_Return);
  // This has to be an ASSERT: it ends the test when no bubble appears, and messages.first() below
  // needs a list that is not empty.
  ASSERT_TRUE(testing::spinUntil([&] { return bubbleTexts(page).contains("帮我写一份周报"); }, 10s));
  EXPECT_TRUE(testing::spinUntil([&] { return input->text().isEmpty(); }, 5s)) << "the input kept its text";
  const auto& first = page->controller().chat().state().messages.first();
  EXPECT_EQ(first.senderType, screens::chat::SenderType::user);
  // The answer is recognised by its sender and not by its text, which the test leaves open.
  ASSERT_TRUE(testing::spinUntil([&] {
    for (const auto& m : page->controller().chat().state().messages) {
      if (m.message.senderId == "协调者") return true;
    }
    return false;
  }, 20s)) << "no answer from the coordinator";
  EXPECT_TRUE(hasVisibleText(page, "协调者"));
}

TEST_F(ProjectChatPageLive, AReaderScrolledUpIsNotMovedByANewMessage) {
  ProjectChatScreen* page = open(makeProject());
  ASSERT_TRUE(page);
  auto& chat = page->controller().chat();
  // A second client sends into the same project, so the messages reach the page from the server
  // and not through its own input, where a send could move the list for another reason.
  services::WebSocketService helper(services::WebSocketOptions{
      QStringLiteral("ws://127.0.0.1:%1/ws").arg(server_.port()), QDir(data_.path()).filePath("helper.log"), {}});
  helper.connect();
  ASSERT_TRUE(testing::spinUntil([&] { return helper.status() == services::ConnectionStatus::connected; }, 10s));
  for (int i = 0; i < 20; ++i) {
    // The ids m0 to m19 are all different, so the 20 sends can show up as the 20 entries awaited
    // below.
    helper.send(Json{{"id", "m" + std::to_string(i)}, {"type", "task"}, {"content", "line " + std::to_string(i)}},
                page->projectId());
  }
  ASSERT_TRUE(testing::spinUntil([&] { return chat.state().messages.size() == 20; }, 10s));
  QScrollBar* bar = page->chatScroll()->verticalScrollBar();
  // Three conditions at once: a maximum above 300 leaves room to step back 200 and still be more
  // than 100 from the top, no running scroll can move the bar later, and value equal to maximum
  // shows that the list followed.
  ASSERT_TRUE(testing::spinUntil(
      [&] { return bar->maximum() > 300 && !page->scrolling() && bar->value() == bar->maximum(); }, 5s))
      << "the list did not follow the new messages: " << bar->value() << " of " << bar->maximum();
  // With a maximum of 500, for example, the bar now stands at 300. scrolledAway() then confirms
  // that the page takes this for a reader who left the end.
  bar->setValue(bar->maximum() - 200);
  ASSERT_TRUE(page->scrolledAway());
  // The position from the top is kept, not the distance to the end: the late message may raise the
  // maximum, but the value must stay.
  const int held = bar->value();
  helper.send(Json{{"id", "late"}, {"type", "task"}, {"content", "late"}}, page->projectId());
  // Without this wait the comparison below could pass simply because the message had not arrived
  // yet.
  ASSERT_TRUE(testing::spinUntil([&] { return bubbleTexts(page).contains("late"); }, 10s));
  // Longer than the 200 ms scroll would take.
  QTest::qWait(400);
  EXPECT_EQ(bar->value(), held);
}

TEST_F(ProjectChatPageLive, ClearAndABlankEnterSendNothing) {
  ProjectChatScreen* page = open(makeProject());
  ASSERT_TRUE(page);
  typeText(page->input(), "草稿");
  press(page, "clear");
  EXPECT_TRUE(page->input()->text().isEmpty());
  typeText(page->input(), "   ");
  // Both ways to send are tried on the blanks, the Enter key here and the button next.
  QTest::keyClick(page->input(), Qt::Key_Return);
  press(page, "send");
  testing::settle();
  // That nothing is sent cannot be awaited as a condition, so a fixed time is given in which a
  // wrong message could still turn up.
  QTest::qWait(200);
  EXPECT_TRUE(page->controller().chat().state().messages.isEmpty());
  // A refused send leaves the input as it was, blanks included, while a send that works empties
  // it.
  EXPECT_EQ(page->input()->text(), QString("   "));
}

TEST_F(ProjectChatPageLive, AnUploadedFileIsListedAndCounted) {
  const QString p = makeProject();
  ProjectChatScreen* page = open(p);
  ASSERT_TRUE(page);
  // The count is taken before the upload and compared as before + 1, so the test does not assume
  // that a new project has no input files.
  const int before = page->controller().state().inputFiles.size();
  const QString file = QDir(data_.path()).filePath("brief.txt");
  {
    // The block closes the file at its end, which puts the text on disk before the upload reads
    // it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("weekly brief");
  }
  page->setFilePicker([file](QWidget*) { return file; });
  press(page, "attach");
  ASSERT_TRUE(testing::spinUntil([&] { return !bars_.isEmpty(); }, 20s)) << "no snack bar";
  EXPECT_EQ(bars_.first().first, QString("文件上传成功"));
  EXPECT_EQ(page->controller().state().inputFiles.size(), before + 1);
  // The server is asked too, since the page's own count does not prove that the file was stored.
  // Searching the dumped JSON for the name keeps the check free of the reply's layout.
  const Json listed = call(api().get(QStringLiteral("/api/projects/%1/files").arg(p)));
  EXPECT_NE(listed.dump().find("brief.txt"), std::string::npos) << listed.dump();

  // No such project: the server's refusal, in the default colour.
  bars_.clear();
  ProjectChatScreen* none = open("no-such-project");
  ASSERT_TRUE(none);
  none->setFilePicker([file](QWidget*) { return file; });
  press(none, "attach");
  ASSERT_TRUE(testing::spinUntil([&] { return !bars_.isEmpty(); }, 20s)) << "no snack bar";
  EXPECT_EQ(bars_.first().first, QString("上传失败: bad reply: HTTP 404 Not Found"));
  EXPECT_EQ(bars_.first().second, widgets::SnackKind::neutral);
  // A cancelled pick does nothing.
  bars_.clear();
  // An empty path from the picker stands for a cancelled choice.
  none->setFilePicker([](QWidget*) { return QString(); });
  press(none, "attach");
  testing::settle();
  EXPECT_TRUE(bars_.isEmpty());
}

TEST_F(ProjectChatPageLive, ANewConversationEmptiesTheListAndTheHistoryIsLinked) {
  const QString p = makeProject();
  ProjectChatScreen* page = open(p);
  ASSERT_TRUE(page);
  auto& chat = page->controller().chat();
  std::optional<bool> sent;
  chat.sendMessage("旧的对话").then([&](const auto& o) { sent = *o; });
  ASSERT_TRUE(testing::spinUntil([&] { return sent.has_value(); }, 10s));
  // The coordinator's answer comes before the new conversation starts.
  ASSERT_TRUE(testing::spinUntil([&] { return chat.state().messages.size() == 2; }, 20s)) << "no answer";
  // Copied now, because confirming the dialog gives the chat another session id and the two are
  // compared below.
  const QString oldSession = *chat.sessionId();

  press(page, "newConversation");
  QDialog* dialog = nullptr;
  // The condition also assigns: the wait ends at the first lookup that finds the dialog, and that
  // pointer is used from here on.
  ASSERT_TRUE(testing::spinUntil([&] { return (dialog = page->findChild<QDialog*>("newConversationDialog")); }, 5s));
  QStringList texts;
  for (auto* l : dialog->findChildren<QLabel*>()) texts << l->text();
  for (const char* t : {"开启新对话", "确定要开始新对话吗？", "✓ 当前对话记录已自动保存", "✓ 您可以在「聊天记录」中查看历史对话",
                        "✓ 新的对话将从头开始，不会影响之前的记录"}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
  }
  dialog->findChild<widgets::ZoButton*>("confirm")->press();
  ASSERT_TRUE(testing::spinUntil([&] { return chat.state().messages.isEmpty(); }, 10s));
  ASSERT_TRUE(testing::spinUntil([&] { return !bars_.isEmpty(); }, 5s));
  EXPECT_EQ(bars_.first().first, QString("已开启新对话，历史记录已自动保存"));
  EXPECT_NE(*chat.sessionId(), oldSession);
  // The outer optional tells whether the reply has come, the inner one whether the project has an
  // active session at all.
  std::optional<std::optional<services::ChatSession>> active;
  providers_.read(providers::chatStorageProvider).getActiveSession(p).then([&](const auto& o) { active = *o; });
  ASSERT_TRUE(testing::spinUntil([&] { return active.has_value(); }, 10s));
  ASSERT_TRUE(active->has_value());
  // The storage must name the same session as the page, so the new conversation is the active one
  // there as well and not only in the controller.
  EXPECT_EQ((*active)->id, *chat.sessionId());
  EXPECT_TRUE(emptyChatShown(page));

  press(page, "chatHistory");
  EXPECT_EQ(window_->router().location(), QStringLiteral("/chat-history/") + p);
}

TEST_F(ProjectChatPageLive, WithTheServerGoneTheTextStaysAndBackLeadsToThePreviousPage) {
  // Visited first so that the page's back button has a page to return to, which the last check
  // expects.
  window_->router().go("/agents");
  ProjectChatScreen* page = open(makeProject());
  ASSERT_TRUE(page);
  auto& ws = providers_.read(screens::chat::chatWebSocketProvider);
  server_.stop();
  // The socket must have noticed the loss before the send, or the text could go into a connection
  // that still counts as open.
  ASSERT_TRUE(testing::spinUntil([&] { return ws.status() != services::ConnectionStatus::connected; }, 10s));
  typeText(page->input(), "没有服务器");
  press(page, "send");
  QTest::qWait(1500);  // the send's connect and its 500 ms wait
  EXPECT_EQ(page->input()->text(), QString("没有服务器"));
  EXPECT_TRUE(page->controller().chat().state().messages.isEmpty());

  press(page, "back");
  EXPECT_EQ(window_->router().location(), QString("/agents"));
}

TEST_F(ProjectChatPageLive, NoFolderIsOpenedForAnIdThatIsNoFolderName) {
  // Built directly and not through the router, so the page's id is exactly "..", which as a folder
  // name would mean the parent directory.
  auto dots = std::make_unique<ProjectChatScreen>(providers_, appNavigation(providers_), "..");
  EXPECT_FALSE(dots->controller().openSandboxDir());
  EXPECT_TRUE(shell_->paths.isEmpty());
  // An id the router decodes to "../x" writes no log outside chat_logs.
  ProjectChatScreen* escaping = open("../x");
  ASSERT_TRUE(escaping);
  EXPECT_EQ(escaping->projectId(), QString("../x"));
  std::optional<bool> sent;
  escaping->controller().chat().sendMessage("hi").then([&](const auto& o) { sent = *o; });
  ASSERT_TRUE(testing::spinUntil([&] { return sent.has_value(); }, 10s));
  testing::settle();
  QTest::qWait(300);
  // Seen from chat_logs, "../x" lies one level up, so a stray log would land in data_.path()
  // itself. entryList() does not descend into subfolders, so files inside chat_logs do not disturb
  // either check.
  EXPECT_TRUE(QDir(data_.path()).entryList({"x_*"}, QDir::Files).isEmpty());
  EXPECT_TRUE(QDir(data_.path()).entryList({"*.txt"}, QDir::Files).isEmpty());

  ProjectChatScreen* fine = open("p-ok");
  ASSERT_TRUE(fine);
  EXPECT_TRUE(fine->controller().openSandboxDir());
  // One path in total also shows that the refused ".." never reached the shell, not even late.
  ASSERT_EQ(shell_->paths.size(), 1);
  EXPECT_TRUE(shell_->paths.first().endsWith("/p-ok")) << shell_->paths.first().toStdString();
}

}  // namespace
}  // namespace orbilune::app
