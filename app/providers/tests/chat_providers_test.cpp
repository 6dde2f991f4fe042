// State with an argument: a family's one holder per key, and the chat
// stores made from their options in the test's own directory.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

#include "app/core/provider_family.h"
#include "app/core/providers.h"
#include "app/providers/chat_providers.h"
#include "app/testing/wait.h"

using namespace orbilune::app;
using testing::spinUntil;

namespace {

// A per-project holder over the provider-owned chat database.
struct ChatRoom {
  QString projectId;
  // Not owned: it points into the container, so a room must not be used after the container is
  // gone.
  services::ChatStorageService* storage;
};

// Logs each run of the room factory, in order. It is shared by the whole program, so a test that
// checks it clears it first.
std::vector<QString> roomsMade;
const core::Provider<core::Family<QString, ChatRoom>> chatRoomsProvider(
    "chatRoomsProvider", [](core::ProviderRef& ref) {
      // Looked up once, when the family is made; the inner factory copies the pointer into each
      // room.
      services::ChatStorageService* storage = &ref.read(providers::chatStorageProvider);
      return core::makeFamily<QString, ChatRoom>([storage](const QString& projectId) {
        roomsMade.push_back(projectId);
        return std::make_unique<ChatRoom>(ChatRoom{projectId, storage});
      });
    });

// The chat stores' options pointed into dir.
void useChatPathsIn(core::AppProviders& providers, const QString& dir) {
  // The factory runs later, at the first read, so dir is captured by value. The clock is fixed at
  // 42 to give the session's time stamp a known value.
  providers.overrideWith(providers::chatStorageOptionsProvider, [dir](core::ProviderRef&) {
    return std::make_unique<services::ChatStorageOptions>(
        services::ChatStorageOptions{.databasePath = dir + "/db/chat.db", .clock = [] { return int64_t{42}; }});
  });
  // This is the parent folder: the logs are expected in chat_logs inside it.
  providers.overrideWith(providers::chatLogOptionsProvider, [dir](core::ProviderRef&) {
    return std::make_unique<services::ChatLogOptions>(services::ChatLogOptions{.directory = dir});
  });
}

}  // namespace

class ChatProvidersTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the keys in the order they are asked for and the keys the factory should run
  // for: p1, p2, p1 asks three times but makes two rooms.
  void aFamilyHandsOutOneHolderPerKey_data() {
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("made");
    QTest::newRow("one key asked twice") << QStringList{"p1", "p1"} << QStringList{"p1"};
    QTest::newRow("two keys") << QStringList{"p1", "p2", "p1"} << QStringList{"p1", "p2"};
    QTest::newRow("keys that differ only in case") << QStringList{"p", "P"} << QStringList{"p", "P"};
  }
  void aFamilyHandsOutOneHolderPerKey() {
    QFETCH(QStringList, asked);
    QFETCH(QStringList, made);
    roomsMade.clear();
    // Declared before the container, so it is destroyed after it and the folder is still there
    // while the stores shut down.
    QTemporaryDir dir;
    core::AppProviders providers;
    useChatPathsIn(providers, dir.path());
    auto& rooms = providers.read(chatRoomsProvider);
    // Remembers the room from the first time a key is asked for. emplace leaves an existing entry
    // alone, so a second "p1" is compared with the first one's pointer.
    std::map<QString, ChatRoom*> first;
    for (const QString& key : asked) {
      ChatRoom* room = &rooms.of(key);
      QCOMPARE(room->projectId, key);
      // Every holder shares the container's one database.
      QCOMPARE(room->storage, &providers.read(providers::chatStorageProvider));
      // Asked again, the same holder.
      QCOMPARE(first.emplace(key, room).first->second, room);
    }
    QCOMPARE(QStringList(roomsMade.begin(), roomsMade.end()), made);
    // The keys are expected in the order first asked for, not sorted: "P" sorts before "p", yet
    // that row wants "p" first.
    QCOMPARE(QStringList(rooms.keys().begin(), rooms.keys().end()), made);
    // Reading the provider again has to give the same family, or its rooms would be lost between
    // reads.
    QCOMPARE(&providers.read(chatRoomsProvider), &rooms);
  }

  void aForgottenKeyGetsANewHolder() {
    roomsMade.clear();
    QTemporaryDir dir;
    core::AppProviders providers;
    useChatPathsIn(providers, dir.path());
    auto& rooms = providers.read(chatRoomsProvider);
    rooms.of("p1");
    // Looking up a key must not make a room for it; a "p2" made here would also show up in
    // roomsMade below.
    QVERIFY(rooms.find("p2") == nullptr);
    QVERIFY(!rooms.contains("p2"));
    rooms.forget("p1");
    QVERIFY(!rooms.contains("p1"));
    rooms.of("p1");
    // Counts factory runs instead of comparing addresses, since a new room may land where the
    // forgotten one was.
    QCOMPARE(roomsMade, (std::vector<QString>{"p1", "p1"}));
    QCOMPARE(rooms.size(), std::size_t{1});
  }

  void theChatStoresLiveWhereTheirOptionsSay() {
    QTemporaryDir dir;
    core::AppProviders providers;
    useChatPathsIn(providers, dir.path());
    services::ChatStorageService& db = providers.read(providers::chatStorageProvider);
    auto session = db.createSession("p1");
    // The call finishes later, so the event loop is spun until its outcome can be looked at.
    QVERIFY(spinUntil([&] { return session.isDone(); }));
    QVERIFY2(*session.outcome(), qPrintable(session.outcome()->error()));
    QVERIFY(QFileInfo(dir.path() + "/db/chat.db").isFile());
    // The options' clock stamps the session.
    auto active = db.getActiveSession("p1");
    QVERIFY(spinUntil([&] { return active.isDone(); }));
    const auto& found = *active.outcome();
    // Two layers are checked: that the call succeeded, and that it found an active session.
    QVERIFY(found && *found);
    QCOMPARE((*found)->createdAt, int64_t{42});

    services::ChatLogService& logs = providers.read(providers::chatLogProvider);
    // Reading the provider has already called init(), so the call is there to wait for without the
    // test starting it.
    QVERIFY(logs.initCall().has_value());
    QVERIFY(spinUntil([&] { return logs.initCall()->isDone(); }));
    QVERIFY(*logs.initCall()->outcome());
    QCOMPARE(logs.logDirectory(), dir.path() + "/chat_logs");
    QVERIFY(QFileInfo(dir.path() + "/chat_logs").isDir());
  }
};

QTEST_MAIN(ChatProvidersTest)
#include "chat_providers_test.moc"
