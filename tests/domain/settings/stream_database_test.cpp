// A stream provider over a real database watch.
#include "data/db/app_database.h"
#include "domain/providers/provider.h"
#include "domain/roots/roots.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Follows the watch query of the database, so a changed table sends a new list of rows through the
// sink.
const StreamProvider<std::vector<Source>> testSourcesProvider(
    "testSources", [](Ref &ref, StreamSink<std::vector<Source>> sink) {
      bindWatch(ref, sink, ref.watch(databaseProvider)->watchSources());
    });

// Derived from the stream provider; while that is loading there is no value to read, and the
// result is an empty list.
const Provider<QStringList> sourceNamesProvider("sourceNames", [](Ref &ref) {
  QStringList names;
  const auto sources = ref.watch(testSourcesProvider);
  if (sources.hasValue()) {
    for (const Source &s : *sources) names << s.name;
  }
  return names;
});

TEST(StreamOverDatabase, LoadingThenRowsThenChanges) {
  test::TempDir dir;
  auto db = std::make_shared<AppDatabase>(dir.file(QStringLiteral("tovin.sqlite")));
  ProviderScope scope({databaseProvider.overrideWithValue(db)});
  std::vector<QStringList> seen;
  Subscription s =
      scope.listen(sourceNamesProvider, [&](const auto &, const auto &names) { seen.push_back(*names); });
  // The first rows arrive later, through the event loop, so nothing is there right after
  // listening.
  EXPECT_TRUE(scope.read(testSourcesProvider).isLoading());
  ASSERT_TRUE(test::waitUntil([&] { return scope.read(testSourcesProvider).hasValue(); }));
  // An empty table counts as a loaded value and is distinct from loading.
  EXPECT_TRUE(scope.read(testSourcesProvider)->empty());

  test::awaitBlocking(db->addSource(SourcesCompanion::insert(QStringLiteral("News"))));
  // Waits for the last reported list and not for a number of reports, since empty lists may come
  // first.
  ASSERT_TRUE(
      test::waitUntil([&] { return !seen.empty() && seen.back() == QStringList{QStringLiteral("News")}; }));
}

}  // namespace
}  // namespace solvane
