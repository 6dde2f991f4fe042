// Localisation: retired language codes are mapped first, "en" and "zh" are
// supported, "zh" with any country gets the Chinese holder, anything else
// the English one.
#include <QTest>

#include "app/core/app_localizations.h"

using namespace orbilune::app::core;

// Both tests are table-driven: each _data() method fills the rows, and QTest runs the method of
// the same name once per row, so column names and types must match the QFETCH lines.
class AppLocalizationsTest : public QObject {
  Q_OBJECT
 private slots:
  void resolvesTheHolder_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QString>("holder");
    QTest::newRow("zh") << "zh" << true << "zh";
    QTest::newRow("zh_TW") << "zh_TW" << true << "zh";
    // Script and country subtags do not matter, nor does a hyphen in place of the underscore: the
    // language alone picks the holder.
    QTest::newRow("zh-Hans-CN") << "zh-Hans-CN" << true << "zh";
    QTest::newRow("en_US") << "en_US" << true << "en";
    QTest::newRow("fr") << "fr" << false << "en";
    // "iw" is first mapped to "he", which is neither "en" nor "zh", so it counts as unsupported
    // and ends on the English holder.
    QTest::newRow("iw is he") << "iw" << false << "en";
    QTest::newRow("ZH upper case") << "ZH_CN" << true << "zh";
  }
  void resolvesTheHolder() {
    QFETCH(QString, locale);
    QFETCH(bool, supported);
    QFETCH(QString, holder);
    QCOMPARE(AppLocalizationsDelegate::isSupported(locale), supported);
    // load() is asked for unsupported locales too and must still return a holder: "fr" gives "en".
    QCOMPARE(AppLocalizationsDelegate::load(locale)->localeName(), holder);
    QVERIFY(!AppLocalizationsDelegate::shouldReload());
  }

  void retiredCodesAreMapped_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("code");
    // The country is dropped along with the mapping: "iw_IL" gives plain "he".
    QTest::newRow("iw") << "iw_IL" << "he";
    QTest::newRow("in") << "in" << "id";
    QTest::newRow("ji") << "ji" << "yi";
    QTest::newRow("jw") << "jw" << "jv";
    QTest::newRow("mo") << "mo-MD" << "ro";
    QTest::newRow("current code unchanged") << "he" << "he";
  }
  void retiredCodesAreMapped() {
    QFETCH(QString, locale);
    QFETCH(QString, code);
    QCOMPARE(currentLanguageCode(locale), code);
  }
};

QTEST_MAIN(AppLocalizationsTest)
#include "app_localizations_test.moc"
