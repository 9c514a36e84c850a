#pragma once

#include "domain/graph/provider_controller.h"
#include "domain/home/home_model.h"
#include "domain/providers/provider.h"
#include "features/home/home_rows.h"
#include "l10n/app_localizations.h"

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVariantList>

namespace solvane {

// The state of the home tab for QML: what the page shows, the featured
// channel, the continue-watching and favourite rows and the group rows. A
// list that cannot be read makes the content `Failed`, with the base's
// failure text.
// The base is named in full so the QML type information can find it.
class HomeScreenController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int content READ content NOTIFY changed)
  Q_PROPERTY(bool hasHero READ hasHero NOTIFY changed)
  Q_PROPERTY(QString heroName READ heroName NOTIFY changed)
  Q_PROPERTY(QString heroLogo READ heroLogo NOTIFY changed)
  Q_PROPERTY(QString heroProgramme READ heroProgramme NOTIFY changed)
  Q_PROPERTY(bool heroFavorite READ heroFavorite NOTIFY changed)
  Q_PROPERTY(solvane::HomeRow *continueWatching READ continueWatching CONSTANT)
  Q_PROPERTY(solvane::HomeRow *favorites READ favorites CONSTANT)
  Q_PROPERTY(solvane::HomeGroupRowsModel *groupRows READ groupRows CONSTANT)
  Q_PROPERTY(bool tv READ tv NOTIFY changed)

 public:
  enum Content { Loading, QualityEmpty, Page, Failed };
  Q_ENUM(Content)

  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit HomeScreenController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);
  ~HomeScreenController() override;

  [[nodiscard]] int content() const;
  [[nodiscard]] bool hasHero() const { return static_cast<bool>(model_.hero); }
  [[nodiscard]] QString heroName() const { return model_.hero ? model_.hero->name : QString(); }
  [[nodiscard]] QString heroLogo() const;
  [[nodiscard]] QString heroProgramme() const { return heroProgramme_; }
  [[nodiscard]] bool heroFavorite() const;
  [[nodiscard]] HomeRow *continueWatching() { return &continueWatching_; }
  [[nodiscard]] HomeRow *favorites() { return &favorites_; }
  [[nodiscard]] HomeGroupRowsModel *groupRows() { return &groupRows_; }
  [[nodiscard]] bool tv() const { return tv_; }
  [[nodiscard]] const HomeModel &model() const { return model_; }

  // What "Watch" on the featured channel plays, and the position to start at.
  Q_INVOKABLE solvane::PlayerChannels playerChannels() const { return PlayerChannels(model_.heroChannels); }
  Q_INVOKABLE int heroIndex() const { return model_.heroIndex; }
  Q_INVOKABLE void toggleHeroFavorite();
  // The first recently watched channel for the multiview page; null when none.
  Q_INVOKABLE QVariant multiviewChannel() const;

 signals:
  void changed();

 private:
  void update() override;
  void updateGroupRows(const ChannelGridModel::Decorations &decorations);
  [[nodiscard]] const AppLocalizations &localizations() const;

  const AppLocalizations *l_ = nullptr;
  HomeModel model_;
  QString heroProgramme_;
  std::shared_ptr<const QSet<QString>> favoriteKeys_;
  bool tv_ = false;
  bool metaWatched_ = false;
  HomeRow continueWatching_;
  HomeRow favorites_;
  HomeGroupRowsModel groupRows_;
  QHash<QString, HomeRow *> rowsByKey_;
};

}  // namespace solvane
