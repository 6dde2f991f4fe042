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
#include "app/screens/persona_controller.h"
#include "app/screens/sandbox_paths_controller.h"
#include "app/screens/storage_controller.h"
#include "app/screens/update_check_controller.h"
#include "app/services/persona_service.h"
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

  bool loading() const { return state().loading; }
  bool saving() const { return state().saving; }
  bool isCustom() const { return state().isCustom; }
  std::optional<QString> error() const { return state().error; }
  // name, style, speech, background
  const std::array<QString, 4>& texts() const { return state().persona.texts; }
  const QStringList& list(List which) const { return state().persona.lists[which]; }
  // The persona object as the save sends it.
  core::Json persona() const;
  PersonaController& controller() const { return *controller_; }

 private:
  const PersonaState& state() const;
  void resetSoul();
  void addToList(List which);
  void render();

  PersonaController* controller_;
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

  bool loading() const;
  QString workspaceDir() const;
  QString connectorExportPath() const;
  QString connectorIndexPath() const;
  QString deliveryReportIndexPath() const;
  QString deliveryReviewText() const;
  QString deliveryPathChecklist() const;
  SandboxPathsController& controller() const { return *controller_; }

 private:
  void showTextInputDialog();
  void showSaved();
  void copyPath(const QString& text, const QString& label);
  void openDirectory(const QString& path);
  void openIndexFile();
  void render();

  core::AppProviders& providers_;
  Go go_;
  SandboxPathsController* controller_;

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

  bool checking() const { return controller_->state().checking; }
  std::optional<QString> error() const { return controller_->state().error; }
  bool hasInfo() const { return controller_->state().info.has_value(); }

 private:
  void openDownload(const QString& address);
  void render();

  core::AppProviders& providers_;
  UpdateCheckController* controller_;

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

// The storage card: the cache folder's and the chat database's sizes, and
// "清除" emptying the cache folder.
class StorageSection : public QFrame {
  Q_OBJECT
 public:
  explicit StorageSection(core::AppProviders& providers, QWidget* parent = nullptr);
  StorageController& controller() const { return *controller_; }

 private:
  void render();
  StorageController* controller_;
  QLabel* cacheValue_;
  QLabel* databaseValue_;
};

using services::readSoulReply;
using services::SoulReply;

}  // namespace orbilune::app::screens
