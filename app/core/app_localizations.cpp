/*
 * Reduces a locale name to a current language code and picks the text holder by it. Both load and
 * isSupported go through currentLanguageCode, so case, country and retired codes make no
 * difference to either.
 */
#include "app/core/app_localizations.h"

#include <QHash>

namespace orbilune::app::core {

namespace {

// Language subtags the registry has retired, with their replacements.
const QHash<QString, QString>& retiredCodes() {
  static const QHash<QString, QString> table{
      {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"},
      {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"},
      {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"},
      {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"},
      {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
      {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"},
      {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
      {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"},
      {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"},
      {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
      {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"},
      {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"},
      {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
  };
  return table;
}

}  // namespace

QString currentLanguageCode(const QString& locale) {
  // Takes everything before the first "_" or "-": zh_TW gives zh, and iw-IL gives iw, then he. A
  // name without a separator is used whole, and an empty name gives an empty code.
  qsizetype end = 0;
  while (end < locale.size() && locale[end] != u'_' && locale[end] != u'-') ++end;
  const QString language = locale.left(end).toLower();
  // The second argument is the default, so a code that is not in the table comes back unchanged.
  // The lookup needs lower case, as the keys are.
  return retiredCodes().value(language, language);
}

const QString& AppLocalizations::fixedLanguage() {
  static const QString zh = QStringLiteral("zh");
  return zh;
}

std::unique_ptr<AppLocalizations> AppLocalizations::load(const QString& locale) {
  // Other languages do not fail: fr gets the English holder here although isSupported denies it.
  if (currentLanguageCode(locale) == QStringLiteral("zh")) return std::make_unique<AppLocalizationsZh>();
  return std::make_unique<AppLocalizationsEn>();
}

bool AppLocalizationsDelegate::isSupported(const QString& locale) {
  const QString code = currentLanguageCode(locale);
  return code == QStringLiteral("en") || code == QStringLiteral("zh");
}

}  // namespace orbilune::app::core
