/*
 * Turns icon names into glyphs of the Material Icons font and draws them. kGlyphs is the one table
 * behind both lookup and listing; paintIcon() finds the character there, takes the font from
 * iconFont() and draws with the caller's painter, and makeIcon() runs paintIcon() on a transparent
 * pixmap for widgets that want a QIcon. An unknown name or a missing font is no error: nothing is
 * drawn.
 */
#include "app/widgets/icons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QRectF>

#include <algorithm>
#include <array>
#include <utility>

namespace orbilune::app::widgets {

namespace {

const QString kFamily = QStringLiteral("Material Icons");

// Name and code point; iconNames() sorts.
constexpr std::array<std::pair<const char*, char16_t>, 139> kGlyphs{{
    {"add", 0xe145},
    {"arrow_back", 0xe5c4},
    {"chat_bubble_outline", 0xe0cb},
    {"check", 0xe5ca},
    {"check_circle_outline", 0xe92d},
    {"close", 0xe5cd},
    {"content_copy", 0xe14d},
    {"dashboard", 0xe871},
    {"delete_outline", 0xe92e},
    {"edit", 0xe3c9},
    {"error_outline", 0xe001},
    {"folder_open", 0xe2c8},
    {"history", 0xe889},
    {"hub", 0xe9f4},
    {"inbox", 0xe156},
    {"home", 0xe88a},
    {"info_outline", 0xe88f},
    {"login", 0xea77},
    {"logout", 0xe9ba},
    {"more_horiz", 0xe5d3},
    {"notifications_none", 0xe7f5},
    {"person_outline", 0xe7ff},
    {"play_arrow", 0xe037},
    {"psychology", 0xea4a},
    {"refresh", 0xe5d5},
    {"save", 0xe161},
    {"search", 0xe8b6},
    {"send", 0xe163},
    {"settings", 0xe8b8},
    {"smart_toy", 0xf06c},
    {"stop", 0xe047},
    {"sync", 0xe627},
    {"warning_amber", 0xf083},
    {"wifi_off", 0xe648},
    {"cloud_off", 0xe2c1},
    {"download", 0xf090},
    {"open_in_new", 0xe89e},
    {"visibility", 0xe8f4},
    {"campaign", 0xef49},
    {"track_changes", 0xe8e1},
    {"verified_user", 0xe8e8},
    {"fact_check", 0xf0c5},
    {"movie_creation", 0xe404},
    {"rate_review", 0xe560},
    {"insights", 0xf092},
    {"tune", 0xe429},
    {"person", 0xe7fd},
    {"lock_outline", 0xe899},
    {"account_circle", 0xe853},
    {"trending_up", 0xe8e5},
    {"auto_awesome", 0xe65f},
    {"task_alt", 0xe2e6},
    {"cloud", 0xe2bd},
    {"face", 0xe87c},
    {"store", 0xe8d1},
    {"storefront", 0xea12},
    {"edit_calendar", 0xe742},
    {"auto_fix_high", 0xe663},
    {"article", 0xef42},
    {"route", 0xeacd},
    {"verified", 0xef76},
    {"usb", 0xe1e0},
    {"checklist", 0xe6b1},
    {"lightbulb_outline", 0xe90f},
    {"timeline", 0xe922},
    {"perm_media", 0xe8a7},
    {"record_voice_over", 0xe91f},
    {"subtitles", 0xe048},
    {"library_music", 0xe030},
    {"hourglass_empty", 0xe88b},
    {"video_settings", 0xe63d},
    {"replay", 0xe042},
    {"speed", 0xe9e4},
    {"warning", 0xe002},
    {"assignment_turned_in", 0xe862},
    {"folder_copy", 0xebbd},
    {"domain", 0xe7ee},
    {"arrow_forward_ios", 0xe5e1},
    {"extension", 0xe87b},
    {"star", 0xe838},
    {"search_off", 0xea76},
    {"folder_off", 0xeb83},
    {"expand_more", 0xe5cf},
    {"arrow_forward", 0xe5c8},
    {"local_florist", 0xe545},
    {"music_note", 0xe405},
    {"flash_on", 0xe3e7},
    {"play_circle_outline", 0xe039},
    {"ondemand_video", 0xe63a},
    {"person_pin", 0xe55a},
    {"school", 0xe80c},
    {"local_mall", 0xe54c},
    {"movie", 0xe02c},
    {"live_tv", 0xe639},
    {"forum", 0xe0bf},
    {"code", 0xe86f},
    {"design_services", 0xf10a},
    {"bug_report", 0xe868},
    {"inventory_2", 0xe1a1},
    {"account_balance", 0xe84f},
    {"people", 0xe7fb},
    {"sports_esports", 0xea28},
    {"expand_less", 0xe5ce},
    {"travel_explore", 0xe2db},
    {"radar", 0xf04f},
    {"cloud_sync", 0xeb5a},
    {"lightbulb", 0xe0f0},
    {"sensors", 0xe51e},
    {"groups", 0xf233},
    {"analytics", 0xef3e},
    {"leaderboard", 0xf20c},
    {"public", 0xe80b},
    {"blur_on", 0xe3a5},
    {"newspaper", 0xeb81},
    {"memory", 0xe322},
    {"bar_chart", 0xe26b},
    {"work", 0xe8f9},
    {"sports_soccer", 0xea2f},
    {"weekend", 0xe16b},
    {"restaurant", 0xe56c},
    {"flight_takeoff", 0xe905},
    {"checkroom", 0xf19e},
    {"health_and_safety", 0xe1d5},
    {"child_friendly", 0xeb42},
    {"directions_car", 0xe531},
    {"chair", 0xefed},
    {"extension_off", 0xe4f5},
    {"info", 0xe88e},
    {"attach_file", 0xe226},
    {"list", 0xe896},
    {"group_add", 0xe7f0},
    {"group", 0xe7ef},
    {"radio_button_unchecked", 0xe836},
    {"assignment", 0xe85d},
    {"folder", 0xe2c7},
    {"insert_drive_file", 0xe24d},
    {"file_copy", 0xe173},
    {"computer", 0xe30a},
    {"http", 0xe902},
}};

}  // namespace

// Walks the table from the top and returns the first match, so a name entered twice would keep its
// upper code. The array's length is written out as 139: an extra row without raising it does not
// compile, and one row fewer leaves an entry with a null name.
QChar iconGlyph(const QString& name) {
  const QByteArray key = name.toLatin1();
  for (const auto& [n, code] : kGlyphs) {
    // Whole names are compared: "info" gives 0xe88e and does not stop at "info_outline", which
    // stands earlier in the table.
    if (key == n) return QChar(code);
  }
  return QChar();
}

QStringList iconNames() {
  QStringList names;
  for (const auto& entry : kGlyphs) names << QString::fromLatin1(entry.first);
  names.sort();
  return names;
}

QFont iconFont(qreal pixelSize) {
  QFont f(kFamily);
  // Qt refuses pixel sizes of zero or less, so small values are raised: 0.3 rounds to 0 and
  // becomes 1, while 17.6 becomes 18.
  f.setPixelSize(std::max(1, qRound(pixelSize)));
  // Without this Qt may take a character the font lacks from some other installed font.
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

// Asks the font database at each call, so a font registered later is found too.
bool iconFontAvailable() { return QFontDatabase::families().contains(kFamily); }

void paintIcon(QPainter& painter, const QRectF& box, const QString& name, const QColor& colour, qreal pixelSize) {
  const QChar glyph = iconGlyph(name);
  // Leaves before the painter is touched; without the font, these private-use characters would
  // come out as a substitute font's box or sign.
  if (glyph.isNull() || !iconFontAvailable()) return;
  painter.save();
  painter.setFont(iconFont(pixelSize));
  painter.setPen(colour);
  painter.drawText(box, Qt::AlignCenter, QString(glyph));
  painter.restore();
}

QIcon makeIcon(const QString& name, const QColor& colour, int pixelSize) {
  // Twice the pixels at a ratio of 2 keeps the glyph sharp on dense screens: size 18 gives 36 by
  // 36 pixels, while the drawing below still works in an 18 by 18 box.
  QPixmap pm(pixelSize * 2, pixelSize * 2);
  pm.setDevicePixelRatio(2);
  // A new pixmap holds undefined pixels, so it is cleared first; if paintIcon() draws nothing, the
  // result is a blank icon, not a null one.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::TextAntialiasing);
  paintIcon(p, QRectF(0, 0, pixelSize, pixelSize), name, colour, pixelSize);
  p.end();
  return QIcon(pm);
}

}  // namespace orbilune::app::widgets
