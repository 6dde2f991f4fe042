// What a chat command says to the automation: its flags, platform and
// count; the default agent-role bodies; and the reply sentence.
#include <QTest>

#include "app/models/record.h"
#include "app/screens/ops_command.h"

using namespace orbilune::app;
namespace ops = screens::ops;

namespace {
// The presets are fixed here word for word, because the rows below depend on which keywords and
// digits they contain.
const QString kPreset1 = QStringLiteral("自动跑一轮今日闭环：同步热点，选择最适合的 3 个选题，生成内容草稿和待审核发布包。");
const QString kPreset2 = QStringLiteral("推进所有待审核发布任务：检查风险，生成发布包，等待我人工确认，不要自动公开发布。");
const QString kPreset3 =
    QStringLiteral("复盘最近一轮内容表现，用简单清单告诉我有效选题、低效内容、下一步动作和要跟进的线索。");
}  // namespace

class OpsCommandTest : public QObject {
  Q_OBJECT

 private slots:
  // Flags are written as six digits, one per column in the order given below, so "010001" means
  // trends and videos. An empty platform means that none was detected.
  void commandsReadTheirFlagsPlatformAndCount_data() {
    QTest::addColumn<QString>("command");
    // full loop, trends, agents, publish, articles, videos
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<qint64>("count");
    // The full loop switches on trends, agents and publishing together, but leaves articles and
    // videos off even though the text asks for content drafts.
    QTest::newRow("preset 1") << kPreset1 << "111100" << "" << qint64(3);
    // This text has no digit, so its 3 is the fallback of a full loop. Preset 3 has none either
    // and gets 2, the fallback of the other commands.
    QTest::newRow("preset 2 says 自动") << kPreset2 << "111100" << "" << qint64(3);
    QTest::newRow("preset 3 has no keyword") << kPreset3 << "000000" << "" << qint64(2);
    // Counts are capped: 12 becomes 8.
    QTest::newRow("a count past 8") << "生成 12 条抖音视频" << "000001" << "douyin" << qint64(8);
    // Zero is not raised to one but treated as no count, which gives the fallback 2.
    QTest::newRow("zero takes the fallback") << "写 0 篇图文" << "000010" << "" << qint64(2);
    QTest::newRow("both kinds") << "写图文和视频各2条" << "000011" << "" << qint64(2);
    QTest::newRow("agent in capitals") << "AGENT" << "001000" << "" << qint64(2);
    QTest::newRow("岗位 and 排期") << "岗位排期" << "001100" << "" << qint64(2);
    QTest::newRow("热搜 on 快手") << "快手热搜 5 条脚本" << "010001" << "kuaishou" << qint64(5);
    // 小红书 stands first in the text, so the order of the checks decides and not the position of the
    // words.
    QTest::newRow("抖音 wins over 小红书") << "小红书和抖音文章" << "000010" << "douyin" << qint64(2);
    QTest::newRow("小红书") << "小红书图文" << "000010" << "xiaohongshu" << qint64(2);
    // A number that does not fit is dropped for the fallback 2 and not capped at 8 like the 12
    // above.
    QTest::newRow("past 64 bits") << "99999999999999999999 条" << "000000" << "" << qint64(2);
    QTest::newRow("full-width digits are text") << "３ 条" << "000000" << "" << qint64(2);
  }
  void commandsReadTheirFlagsPlatformAndCount() {
    QFETCH(QString, command);
    QFETCH(QString, flags);
    QFETCH(QString, platform);
    QFETCH(qint64, count);
    const ops::CommandFlags f = ops::parseCommandFlags(command);
    // Each arg() fills the lowest marker left, so the order of these calls has to follow the order
    // of the flag digits.
    const QString got = QString("%1%2%3%4%5%6")
                            .arg(int(f.fullLoop))
                            .arg(int(f.wantsTrends))
                            .arg(int(f.wantsAgents))
                            .arg(int(f.wantsPublish))
                            .arg(int(f.wantsArticles))
                            .arg(int(f.wantsVideos));
    QCOMPARE(got, flags);
    // The detector may return no value; turning that into an empty text lets one column cover both
    // cases.
    QCOMPARE(ops::detectPlatform(command).value_or(QString()), platform);
    // The caller supplies the fallback, and here it depends on the flags just parsed: 3 for a full
    // loop, otherwise 2.
    QCOMPARE(ops::extractCount(command, f.fullLoop ? 3 : 2), count);
  }

  void theTemplatesBuildTheirBodiesInOrder() {
    const auto& templates = ops::agentRoleTemplates();
    QStringList keys;
    for (const auto& t : templates) keys << t.roleKey;
    // The order is part of the result: the checks below pick the templates by index, with 2 for
    // the copywriter and 3 for the video scriptwriter.
    QCOMPARE(keys, (QStringList{"trend_scout", "topic_editor", "copywriter", "video_scriptwriter",
                                "cover_title_designer", "publish_reviewer", "comment_operator", "growth_analyst"}));
    // The copywriter's description carries texts of its own.
    QCOMPARE(templates[2].description(), QString("职责: 生成图文正文、短视频脚本、封面文案、标签和分镜草案。\n"
                                                 "技能: 文案生成, 视频脚本, 图文笔记, 封面钩子\n"
                                                 "灵魂人格: 像有网感的创作者，表达自然，避免模板味和过度 AI 腔。"));
    // The video scriptwriter's is its own duty and skills.
    QCOMPARE(templates[3].description(), QString("职责: 把选题转成短视频脚本、分镜节奏、前三秒钩子和拍摄清单。\n"
                                                 "技能: 短视频脚本, 分镜拆解, 镜头节奏, 口播结构, 素材清单, 合成建议\n"
                                                 "灵魂人格: 像懂平台节奏的短视频导演，重视前三秒、冲突感和可拍摄性。"));
    QVERIFY(templates[0].description().startsWith("职责: 查询中心热点库，识别抖音、快手、小红书的热度变化"));
    const core::Json body = models::writeRecord(templates[2].body());
    // Collects the keys as the record yields them, so a field that moves fails the test just as a
    // missing one does.
    QStringList order;
    for (auto it = body.begin(); it != body.end(); ++it) order << QString::fromStdString(it.key());
    QCOMPARE(order, (QStringList{"role_key", "group_name", "name", "description", "duty", "persona", "persona_id",
                                 "skills", "public_skills", "private_skills", "permission_scope", "instance_count",
                                 "status"}));
    // Checked before reading, because get<int>() would also accept a fraction and hide a wrong
    // number type.
    QVERIFY(body["instance_count"].is_number_integer());
    QCOMPARE(body["instance_count"].get<int>(), 2);
    QCOMPARE(QString::fromStdString(body["permission_scope"].get<std::string>()), QString("pre_publish_only"));
    QCOMPARE(QString::fromStdString(body["group_name"].get<std::string>()), QString("self_media"));
    QCOMPARE(QString::fromStdString(body["status"].get<std::string>()), QString("idle"));
    QCOMPARE(QString::fromStdString(body["name"].get<std::string>()), QString("文案创作 Agent"));
  }

  void theReplyJoinsItsPiecesAndEndsByKind() {
    const QStringList pieces{ops::reply::kAgentsReady, ops::reply::kTrendsSynced, ops::reply::videos(3),
                             ops::reply::packages(5)};
    // The pieces are joined with Chinese commas and closed with one full stop. The true adds the
    // sentence about the chain going on; the false below leaves it out.
    QCOMPARE(ops::commandReply(pieces, true),
             QString("岗位 Agent 已就绪，中心热点库已同步，已生成 3 条视频脚本，已准备 5 条待审核发布包。"
                     "当前链路会继续按“热点发现 -> 内容生成 -> 审核发布 -> 数据复盘”推进。"));
    QCOMPARE(ops::commandReply({ops::reply::articles(2)}, false), QString("已生成 2 条图文草稿。"));
    // With no pieces the reply is the unclear-command sentence, even though the second argument is
    // true.
    QCOMPARE(ops::commandReply({}, true), QString("指令已收到，但这句话还不够明确。"));
  }
};

QTEST_MAIN(OpsCommandTest)
#include "ops_command_test.moc"
