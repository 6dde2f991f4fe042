#pragma once
// The app's localisation holders. Screens carry their Chinese texts
// themselves; the holder only has to be resolved for the app's locale.

#include <QLocale>
#include <QString>

#include <memory>

namespace orbilune::app::core {

class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;
  // "en" or "zh".
  virtual QString localeName() const = 0;

  // The Chinese holder for language "zh" (any country), else the English one.
  static std::unique_ptr<AppLocalizations> load(const QString& locale);
  static const QString& fixedLanguage();  // "zh", the app's one locale
};

class AppLocalizationsEn : public AppLocalizations {
 public:
  QString localeName() const override { return QStringLiteral("en"); }
};

class AppLocalizationsZh : public AppLocalizations {
 public:
  QString localeName() const override { return QStringLiteral("zh"); }
};

// Resolves the holder for a locale name such as "zh_TW" or "iw-IL".
class AppLocalizationsDelegate {
 public:
  // True for the languages "en" and "zh" (after retired codes are mapped).
  static bool isSupported(const QString& locale);
  static std::unique_ptr<AppLocalizations> load(const QString& locale) { return AppLocalizations::load(locale); }
  static bool shouldReload() { return false; }
};

// The language subtag of a locale name, lower case, with retired codes
// replaced by their current ones ("iw" -> "he", "in" -> "id", ...).
QString currentLanguageCode(const QString& locale);

}  // namespace orbilune::app::core
