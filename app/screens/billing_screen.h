#pragma once
// The billing page ("/billing"): the plan and its usage, the workspace's
// model binding and how far the four delivery domains are, with the next
// step; and the model gateway page ("/model-gateway"), where whoever may
// manage it edits the binding (the key is typed, sent, and never shown).

#include <QWidget>

#include "app/core/providers.h"
#include "app/screens/billing_controller.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orbilune::app::widgets {
class DialogDropdown;
class DialogTextField;
class EntityPageScaffold;
class ListPage;
class ZoButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

using Go = std::function<void(const QString& location)>;

class BillingScreen : public QWidget {
  Q_OBJECT
 public:
  BillingScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);
  BillingController& controller() { return controller_; }
  widgets::EntityPageScaffold* scaffold() const { return scaffold_; }
  widgets::ListPage* listPage() const { return list_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The cloud model status card, where the model actions scroll to.
  QWidget* cloudCard() const { return cloud_; }
  // Every action button of the cards, by its label.
  QList<QPushButton*> actions(const QString& label) const;
  void scrollToModelBinding();

 private:
  void render();

  core::AppProviders& providers_;
  BillingController controller_;
  Go go_;
  widgets::EntityPageScaffold* scaffold_;
  widgets::ListPage* list_;
  QScrollArea* scroll_;
  QVBoxLayout* column_;
  QWidget* cloud_ = nullptr;
};

class ModelGatewayScreen : public QWidget {
  Q_OBJECT
 public:
  ModelGatewayScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);
  ~ModelGatewayScreen() override;
  ModelGatewayController& controller() { return controller_; }
  QStackedWidget* stack() const { return stack_; }
  widgets::DialogTextField* baseUrlField() const { return baseUrl_; }
  widgets::DialogTextField* modelField() const { return model_; }
  widgets::DialogTextField* modelsField() const { return models_; }
  widgets::DialogTextField* keyField() const { return key_; }
  widgets::ZoButton* saveButton() const { return save_; }
  QPushButton* titleSaveButton() const { return titleSave_; }
  QPushButton* providerChip(const QString& key) const;
  widgets::DialogDropdown* statusField() const { return status_; }
  QString saveErrorText() const;
  QString noPermissionText() const;
  widgets::ZoButton* backToBillingButton() const { return backToBilling_; }
  // The form as typed.
  GatewayForm form() const;
  std::vector<GatewayCheckRow> shownChecks() const { return checks_; }
  void chooseProvider(const QString& key);
  void reset();

 private:
  void hydrate(const core::Json& binding);
  void render();
  void renderChecks();

  ModelGatewayController controller_;
  Go go_;
  QStackedWidget* stack_;
  QLabel* loadError_;
  QLabel* noPermission_;
  widgets::ZoButton* backToBilling_;
  QVBoxLayout* heroSlot_;
  widgets::DialogTextField* baseUrl_;
  widgets::DialogTextField* model_;
  widgets::DialogTextField* models_;
  widgets::DialogTextField* key_;
  widgets::DialogDropdown* routing_;
  widgets::DialogDropdown* status_;
  QLabel* saveError_;
  widgets::ZoButton* save_;
  QPushButton* titleSave_;
  QVBoxLayout* checkRows_;
  std::vector<QPushButton*> chips_;
  QString provider_ = QStringLiteral("orbilune");
  QString routingMode_ = QStringLiteral("single");
  QString statusValue_ = QStringLiteral("active");
  std::vector<GatewayCheckRow> checks_;
  QString heroKey_;
};

}  // namespace orbilune::app::screens
