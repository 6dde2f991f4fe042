#pragma once
// The settings page at "/settings": one scrolling column of cards (the
// cloud-model notice, the coordinator persona, appearance, storage, the
// sandbox directory, the update check and about). Appearance and storage
// change nothing outside themselves.

#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <expected>
#include <functional>
#include <optional>

#include "app/core/json.h"
#include "app/core/providers.h"
#include "app/services/update_service.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace orbilune::app::widgets {
class BoxShadowEffect;
class FlowLayout;
class ZoButton;
class ZoOutlineButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

using Go = std::function<void(const QString& location)>;

class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  SettingsScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);
};

// The theme card: its two choices live only as long as the page.
class ThemeSection : public QFrame {
  Q_OBJECT
 public:
  explicit ThemeSection(QWidget* parent = nullptr);
  QString theme() const { return theme_; }
  bool animationsEnabled() const { return animationsEnabled_; }

 private:
  void render();

  QString theme_ = QStringLiteral("深色");
  bool animationsEnabled_ = true;
  std::function<void()> render_;
};

// A labelled text field whose frame turns violet with a soft glow while it
// has the focus.
class SoulTextField : public QWidget {
  Q_OBJECT
 public:
  SoulTextField(const QString& label, const QString& hint, int lines, std::function<void(const QString&)> onChanged,
                QWidget* parent = nullptr);

  // Keeps the editor in step with the section's value: text the user typed
  // is left alone, other text replaces it.
  void setValue(const QString& value);
  QString text() const;
  bool focused() const { return focused_; }
  // The frame as painted now.
  QColor frameColor() const;
  qreal frameWidth() const;
  QVariantAnimation& focusAnimation() { return focus_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setFocused(bool focused);
  void applyGlow();

  QWidget* editor_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* multi_ = nullptr;
  QWidget* box_;
  widgets::BoxShadowEffect* glow_;
  QString value_;
  bool focused_ = false;
  bool settingText_ = false;
  qreal t_ = 0;  // 0 plain, 1 focused
  QVariantAnimation focus_;
  std::function<void(const QString&)> onChanged_;
};

// A titled list of removable tags with an input to add one.
class SoulTagSection : public QWidget {
  Q_OBJECT
 public:
  SoulTagSection(const QString& title, const QString& hint, const QColor& colour, std::function<void()> onAdd,
                 std::function<void(int)> onRemove, QWidget* parent = nullptr);
  void setEntries(const QStringList& entries);
  QLineEdit* input() const { return input_; }

 private:
  QColor colour_;
  std::function<void(int)> onRemove_;
  QWidget* chips_;
  widgets::FlowLayout* flow_;
  QLineEdit* input_;
};

// The coordinator persona editor: loads the server's persona when made,
// saves it back, resets it to the server's default.
class SoulSection : public QWidget {
  Q_OBJECT
 public:
  explicit SoulSection(core::AppProviders& providers, QWidget* parent = nullptr);

  enum List { Traits, Values, Strengths, Weaknesses };
  static constexpr int kLists = 4;

  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  bool isCustom() const { return isCustom_; }
  std::optional<QString> error() const { return error_; }
  // name, style, speech, background
  const std::array<QString, 4>& texts() const { return texts_; }
  const QStringList& list(List which) const { return lists_[which]; }
  // The persona object as the save sends it.
  core::Json persona() const;

 private:
  void loadSoul();
  void saveSoul();
  void resetSoul();
  void confirmedReset();
  void addToList(List which);
  void render();

  core::AppProviders& providers_;
  bool loading_ = true;
  bool saving_ = false;
  bool isCustom_ = false;
  std::optional<QString> error_;
  std::array<QString, 4> texts_;
  std::array<QStringList, kLists> lists_;

  QStackedWidget* stack_;
  QLabel* errorText_;
  QLabel* badge_;
  std::array<SoulTextField*, 4> fields_{};
  std::array<SoulTagSection*, kLists> tags_{};
  widgets::ZoOutlineButton* reset_;
  widgets::ZoButton* save_;
  QBoxLayout* buttons_;
};

// The sandbox directory with the delivery paths derived from it: shows
// them, sets the directory on the server, copies and opens them. Paths are
// joined with the platform's separator.
class SandboxSection : public QWidget {
  Q_OBJECT
 public:
  SandboxSection(core::AppProviders& providers, Go go, QWidget* parent = nullptr);

  bool loading() const { return loading_; }
  QString workspaceDir() const { return workspaceDir_; }
  QString connectorExportPath() const;
  QString connectorIndexPath() const;
  QString deliveryReportIndexPath() const;
  QString deliveryReviewText() const;
  QString deliveryPathChecklist() const;

 private:
  void loadSandboxPath();
  void showTextInputDialog();
  void saveSandboxPath(const QString& text);
  void copyPath(const QString& text, const QString& label);
  void openDirectory(const QString& path);
  void openIndexFile();
  void render();

  core::AppProviders& providers_;
  Go go_;
  QString workspaceDir_;
  bool loading_ = true;

  QStackedWidget* stack_;
  QLabel* reuseText_;
  QLabel* dirBox_;
  std::array<QLabel*, 5> evidence_{};
  QLabel* review_;
  std::array<QWidget*, 9> actions_{};
};

// The update check: a button that reads the product's update feed and a
// panel for a newer version.
class UpdateSection : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateSection(core::AppProviders& providers, QWidget* parent = nullptr);

  bool checking() const { return checking_; }
  std::optional<QString> error() const { return error_; }
  bool hasInfo() const { return info_.has_value(); }

 private:
  void checkUpdate();
  void openDownload(const QString& address);
  void render();

  core::AppProviders& providers_;
  std::optional<services::AppUpdateInfo> info_;
  bool checking_ = false;
  std::optional<QString> error_;

  QWidget* dot_;
  QLabel* status_;
  widgets::ZoButton* check_;
  QLabel* errorText_;
  QFrame* panel_;
  QLabel* headline_;
  QLabel* size_;
  QWidget* notes_;
  widgets::ZoButton* download_;
};

// What a persona reply holds, or why it cannot be read. A reply without
// `data` reads as no persona (and no failure).
struct SoulReply {
  std::optional<std::array<QString, 4>> texts;
  std::array<QStringList, 4> lists;
  bool isCustom = false;
};
std::expected<SoulReply, QString> readSoulReply(const core::Json& body);

}  // namespace orbilune::app::screens
