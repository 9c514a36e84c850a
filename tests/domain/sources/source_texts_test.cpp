/*
 * Checks the texts and small rules of the sources screen and the library: error messages, refresh
 * labels, titles, status lines, the source form, and which rows appear where. Most tests are
 * tables whose rows give an input and the expected text, compared for the supported languages
 * through Texts and L(). Most inputs are plain Source values filled in by hand, so no database is
 * needed. The exception is the download test, which runs real refreshes against a loopback server
 * and follows each fault from the thrown error to the stored code and on to the message.
 */
#include "domain/sources/library_section.h"
#include "domain/sources/sources_screen.h"

#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "data/sources/source_repository.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

const AppLocalizations &L(Language language) { return AppLocalizations::forLanguage(language); }

// The same text in the four interface languages. of() returns a reference into this object, so the
// object has to outlive its use.
struct Texts {
  QString en, he, ar, ru;
  [[nodiscard]] const QString &of(Language language) const {
    switch (language) {
      case Language::en: return en;
      case Language::he: return he;
      case Language::ar: return ar;
      // Leaves the switch for the return below it, so that the function returns a value on every
      // path. A language added without a case would also get the Russian text.
      case Language::ru: break;
    }
    return ru;
  }
};

// The Unicode marks for a left-to-right isolate and its end. They are expected around Latin names
// inside Hebrew and Arabic titles, where the letters could otherwise change the order of the words
// around them.
const QString kLri = QString(QChar(0x2066));
const QString kPdi = QString(QChar(0x2069));

TEST(SourceTexts, ErrorTextsByKind) {
  struct Case {
    SourceLoadException error;
    Texts texts;
  };
  // A stored code "http" without a status still gives the HTTP text, with 0 as the number. An
  // unknown code such as "gremlins" is not refused either: fromCode() returns an exception for it,
  // and its text is the general one.
  const Case cases[] = {
      {SourceLoadException(SourceErrorKind::network),
       {"Could not connect. Check your internet connection and try again.",
        "לא הצלחנו להתחבר. בדוק את החיבור לאינטרנט ונסה שוב.",
        "تعذّر الاتصال. تحقّق من الإنترنت وحاول مرة أخرى.",
        "Не удалось подключиться. Проверьте интернет и попробуйте снова."}},
      {SourceLoadException(SourceErrorKind::http, 404),
       {"The server returned an error (404). The link may be wrong.",
        "השרת החזיר שגיאה (404). ייתכן שהקישור לא נכון.", "أعاد الخادم خطأ (404). قد يكون الرابط غير صحيح.",
        "Сервер вернул ошибку (404). Возможно, ссылка неверна."}},
      {*SourceLoadException::fromCode(QString("http")),
       {"The server returned an error (0). The link may be wrong.",
        "השרת החזיר שגיאה (0). ייתכן שהקישור לא נכון.", "أعاد الخادم خطأ (0). قد يكون الرابط غير صحيح.",
        "Сервер вернул ошибку (0). Возможно, ссылка неверна."}},
      {SourceLoadException(SourceErrorKind::notM3u),
       {"This doesn't look like a channel list (M3U).", "הקובץ לא נראה כמו רשימת ערוצים (M3U).",
        "لا يبدو هذا قائمة قنوات (M3U).", "Это не похоже на список каналов (M3U)."}},
      {SourceLoadException(SourceErrorKind::file),
       {"Could not read the file.", "לא הצלחנו לקרוא את הקובץ.", "تعذّرت قراءة الملف.",
        "Не удалось прочитать файл."}},
      {*SourceLoadException::fromCode(QString("tooSlow")),
       {"The playlist took too long to download.", "הורדת הרשימה נמשכה זמן רב מדי.",
        "استغرق تنزيل القائمة وقتًا طويلًا جدًا.", "Плейлист загружался слишком долго."}},
      {*SourceLoadException::fromCode(QString("gremlins")),
       {"Something went wrong. Please try again.", "משהו השתבש. נסה שוב.", "حدث خطأ ما. حاول مرة أخرى.",
        "Что-то пошло не так. Попробуйте снова."}},
  };
  for (const Case &c : cases) {
    for (Language lang : kSupportedLanguages) {
      // The code is printed on failure because several rows share one loop.
      EXPECT_EQ(sourceErrorText(L(lang), c.error), c.texts.of(lang)) << c.error.code().toStdString();
    }
  }
}

// Faults of a playlist's download, each from a real refresh on a loopback
// server, to its stored reason and its message.
TEST(SourceTexts, DownloadFaultsGiveTheirOwnReasonAndMessage) {
  using namespace std::chrono_literals;
  test::TempDir home;
  paths::overrideAppSupportDir(home.path());
  test::HttpServer server;
  // The logo catalogue uses this server too, so it gets empty lists and adds no fault of its own.
  server.route("/api/logos.json", test::Reply{.body = "[]"});
  server.route("/api/channels.json", test::Reply{.body = "[]"});
  // Redirects to itself, so the load can only end at the client's redirect limit.
  server.redirect("/loop", "/loop");
  server.redirect("/to-file", "file:///etc/hostname");
  // The data address holds a small playlist in its own text. If the redirect were followed, the
  // refresh could succeed and the expected exception would be missing.
  server.redirect("/to-data", "data:,%23EXTM3U%0Ahttp://s/a");
  // The body begins like a playlist but never ends, with a pause of 50 ms between pieces, so the
  // client has to give up by itself.
  server.route("/trickle", test::Reply{.body = "#EXTM3U\n", .piecePause = 50ms, .endless = true});
  AppDatabase db(home.file("tovin.sqlite"));
  // The playlist client gets a low speed time of 1 s to keep the endless case short; the logo
  // catalogue has a client of its own.
  SourceRepository repo(db, std::make_shared<LogoCatalog>(createHttpClient(), server.url({})),
                        std::make_shared<HttpClient>(HttpClientOptions{.lowSpeedTime = 1s}));
  const Texts loop{"The link keeps redirecting and never reaches the playlist.",
                   "הקישור מפנה שוב ושוב ולא מגיע לרשימה.", "الرابط يعيد التوجيه مرارًا ولا يصل إلى القائمة.",
                   "Ссылка перенаправляет снова и снова и не ведёт к плейлисту."};
  const Texts unsafe{"The link redirects to an address that is not allowed (only http and https are).",
                     "הקישור מפנה לכתובת שאינה מותרת (מותרות רק http ו-https).",
                     "الرابط يعيد التوجيه إلى عنوان غير مسموح (المسموح http وhttps فقط).",
                     "Ссылка перенаправляет на недопустимый адрес (разрешены только http и https)."};
  const Texts slow{"The playlist took too long to download.", "הורדת הרשימה נמשכה זמן רב מדי.",
                   "استغرق تنزيل القائمة وقتًا طويلًا جدًا.", "Плейлист загружался слишком долго."};
  struct Case {
    const char *path;
    const char *code;
    // Refers to the texts above, so that the two forbidden redirects can share one set.
    const Texts &texts;
  } cases[] = {
      {"/loop", "tooManyRedirects", loop},
      {"/to-file", "unsafeRedirect", unsafe},
      {"/to-data", "unsafeRedirect", unsafe},
      {"/trickle", "tooSlow", slow},
  };
  for (const Case &c : cases) {
    // Each case gets its own row, so an error stored by an earlier case cannot be taken for this
    // one's.
    const std::int64_t id = test::await(repo.addUrlSource(c.path, server.url(c.path).toString()));
    // A fault is reported twice: refresh() throws it to the caller and also leaves its code in the
    // row, which is read next.
    EXPECT_THROW(test::await(repo.refresh(id)), SourceLoadException) << c.path;
    const std::optional<QString> stored = test::await(db.sourceById(id)).lastError;
    EXPECT_EQ(stored, c.code) << c.path;
    // The message is made from the stored code and not from the caught exception, as it would be
    // for a card that is drawn later.
    const std::optional<SourceLoadException> e = SourceLoadException::fromCode(stored);
    ASSERT_TRUE(e) << c.path;
    for (Language lang : kSupportedLanguages)
      EXPECT_EQ(sourceErrorText(L(lang), *e), c.texts.of(lang)) << c.path;
  }
  // Clears the override, as the temporary folder is removed when the test ends.
  paths::overrideAppSupportDir({});
}

TEST(SourceTexts, RefreshLabels) {
  struct Case {
    int hours;
    Texts texts;
  };
  // 24 and 168 hours have wording of their own, and 1 hour drops the number except in Russian. The
  // rest checks plural forms: Russian takes one form for 72, which ends in 2, and another for 6,
  // and Arabic also changes the noun between 6 and 72.
  const Case cases[] = {
      {24, {"Every day", "כל יום", "كل يوم", "Каждый день"}},
      {168, {"Every week", "כל שבוע", "كل أسبوع", "Каждую неделю"}},
      {1, {"Every hour", "כל שעה", "كل ساعة", "Каждый 1 час"}},
      {72, {"Every 72 hours", "כל 72 שעות", "كل 72 ساعة", "Каждые 72 часа"}},
      {6, {"Every 6 hours", "כל 6 שעות", "كل 6 ساعات", "Каждые 6 часов"}},
  };
  for (const Case &c : cases) {
    for (Language lang : kSupportedLanguages)
      EXPECT_EQ(refreshLabel(L(lang), c.hours), c.texts.of(lang)) << c.hours;
  }
}

TEST(SourceTexts, CatalogTitlesAndDisplayNames) {
  struct Case {
    QString id;
    Texts texts;
  };
  // In Hebrew and Arabic the Latin names are wrapped in isolates, while the English and Russian
  // titles carry none.
  const Case cases[] = {
      {"iptvorg-lang-heb", {"Hebrew channels", "ערוצים בעברית", "قنوات بالعبرية", "Каналы на иврите"}},
      {"iptvorg-country-il", {"Channels from Israel", "ערוצים מישראל", "قنوات من إسرائيل", "Каналы Израиля"}},
      {"freetv-israel",
       {"Israeli channels: Kan 11, 13, 14 and more", "ערוצי ישראל: כאן 11, 13, 14 ועוד",
        "قنوات إسرائيلية: كان 11، 13، 14 وغيرها", "Израильские каналы: Кан 11, 13, 14 и др."}},
      {"freetv-all",
       {"All Free-TV channels", "כל ערוצי " + kLri + "Free-TV" + kPdi, "كل قنوات " + kLri + "Free-TV" + kPdi,
        "Все каналы Free-TV"}},
      {"iptvorg-all",
       {"All iptv-org channels", "כל ערוצי " + kLri + "iptv-org" + kPdi,
        "كل قنوات " + kLri + "iptv-org" + kPdi, "Все каналы iptv-org"}},
  };
  for (const Case &c : cases) {
    // Gives a null pointer for an unknown id, hence the ASSERT before it is dereferenced.
    const CatalogSource *entry = catalogById(c.id);
    ASSERT_NE(entry, nullptr) << c.id.toStdString();
    Source catalogued;
    // The stored name is the bare id, so a correct title can only have come from the catalogue.
    catalogued.name = c.id;
    catalogued.catalogId = c.id;
    for (Language lang : kSupportedLanguages) {
      EXPECT_EQ(catalogTitle(L(lang), *entry), c.texts.of(lang));
      EXPECT_EQ(sourceDisplayName(L(lang), catalogued), c.texts.of(lang));
    }
  }
  // A category list takes the category's name; a language list is named in
  // its own language everywhere; unknown ids and
  // user sources show the stored name.
  const CatalogSource *news = catalogById(QString("iptvorg-cat-news"));
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(catalogTitle(L(Language::en), *news), "News");
  EXPECT_EQ(catalogTitle(L(Language::he), *news), "חדשות");
  for (const CatalogSource &entry : kSourceCatalog()) {
    // Entries with a category are left out, because they take the category's translated name as
    // shown just above.
    if (entry.nativeName && !entry.category) {
      EXPECT_EQ(catalogTitle(L(Language::ru), entry), *entry.nativeName);
    }
  }
  Source user;
  user.name = "My list";
  Source stray;
  stray.name = "stray";
  // An id that the catalogue does not have, so the display name falls back to the stored one.
  stray.catalogId = "gone-entry";
  EXPECT_EQ(sourceDisplayName(L(Language::he), user), "My list");
  EXPECT_EQ(sourceDisplayName(L(Language::he), stray), "stray");
}

TEST(SourceTexts, CardStatusLines) {
  // A fixed local time, so that the date can be compared in the format of each language.
  const QDateTime updated(QDate(2026, 3, 5), QTime(14, 7));
  Source loaded;
  loaded.enabled = true;
  loaded.refreshHours = 24;
  loaded.channelCount = 12;
  loaded.lastRefreshed = updated;
  // Has an error and no lastRefreshed. The status line still says that nothing is loaded yet,
  // while the error has its own line, checked at the end.
  Source never;
  never.refreshHours = 168;
  never.lastError = "http:404";
  Source off = loaded;
  off.enabled = false;
  // The numbers all differ, so a mix-up shows: the text takes working and total, "3 of 10", and
  // leaves out the 4 checked links.
  const SourceLinkCounts health{.checked = 4, .total = 10, .working = 3};
  // With nothing checked, "0 of 10 working" would mislead, so the channel count of 12 is expected
  // instead.
  const SourceLinkCounts unchecked{.checked = 0, .total = 10, .working = 0};

  struct Case {
    const char *what;
    Source source;
    bool refreshing;
    std::optional<SourceLinkCounts> counts;
    Texts status;
  };
  // Link health appears only for a source that is switched on and has checked links; otherwise the
  // channel count takes its place. A running refresh replaces the whole line, interval included.
  // In Hebrew and Arabic the date stands in isolates, which keep its digits in order.
  const Case cases[] = {
      {"health known",
       loaded,
       false,
       health,
       {"3 of 10 working · Updated: 3/5/2026 14:07 · Every day",
        "3 עובדים מתוך 10 · עודכן: \u20685.3.2026 14:07\u2069 · כל יום",
        "3 تعمل من 10 · آخر تحديث: \u20685\u200F/3\u200F/2026 14:07\u2069 · كل يوم",
        "Работают 3 из 10 · Обновлено: 05.03.2026 14:07 · Каждый день"}},
      {"nothing checked",
       loaded,
       false,
       unchecked,
       {"12 channels · Updated: 3/5/2026 14:07 · Every day",
        "12 ערוצים · עודכן: \u20685.3.2026 14:07\u2069 · כל יום",
        "12 قناة · آخر تحديث: \u20685\u200F/3\u200F/2026 14:07\u2069 · كل يوم",
        "12 каналов · Обновлено: 05.03.2026 14:07 · Каждый день"}},
      {"switched off",
       off,
       false,
       health,
       {"12 channels · Updated: 3/5/2026 14:07 · Every day",
        "12 ערוצים · עודכן: \u20685.3.2026 14:07\u2069 · כל יום",
        "12 قناة · آخر تحديث: \u20685\u200F/3\u200F/2026 14:07\u2069 · كل يوم",
        "12 каналов · Обновлено: 05.03.2026 14:07 · Каждый день"}},
      {"never loaded",
       never,
       false,
       std::nullopt,
       {"Not loaded yet · Every week", "עדיין לא נטען · כל שבוע", "لم يُحمّل بعد · كل أسبوع",
        "Ещё не загружен · Каждую неделю"}},
      {"refreshing", never, true, std::nullopt, {"Loading...", "טוען...", "جارٍ التحميل...", "Загрузка..."}},
  };
  for (const Case &c : cases) {
    for (Language lang : kSupportedLanguages) {
      EXPECT_EQ(sourceCardStatus(L(lang), c.source, c.refreshing, c.counts), c.status.of(lang)) << c.what;
    }
  }
  EXPECT_EQ(sourceCardError(L(Language::en), never, false),
            "The server returned an error (404). The link may be wrong.");
  // While a refresh runs the old error is hidden, since it may be about to become outdated.
  EXPECT_EQ(sourceCardError(L(Language::en), never, true), "");
  EXPECT_EQ(sourceCardError(L(Language::en), loaded, false), "");
}

TEST(SourceTexts, WhichRowsAreCards) {
  struct Case {
    std::optional<QString> catalogId;
    bool card;
  };
  // Rows without a catalogue id are cards. An id that is no longer known makes a card too:
  // libraryGroups() gives such a row no tile, so it would otherwise be shown nowhere.
  const Case cases[] = {{std::nullopt, true},
                        {"iptvorg-all", false},
                        {"user-adult", false},
                        {"tovin-replacements", false},
                        {"entry-dropped-from-the-catalogue", true}};
  for (const Case &c : cases) {
    Source s;
    s.catalogId = c.catalogId;
    EXPECT_EQ(isSourceCardRow(s), c.card) << c.catalogId.value_or("none").toStdString();
  }
}

TEST(SourceForm, ChoicesNamesAndChecks) {
  // A stored interval outside the fixed list is put in at its sorted place, so 72 goes between 48
  // and 168 and 1 comes first. The value 24 is already there and is not repeated.
  EXPECT_EQ(refreshChoices(24), QList<int>({6, 12, 24, 48, 168}));
  EXPECT_EQ(refreshChoices(72), QList<int>({6, 12, 24, 48, 72, 168}));
  EXPECT_EQ(refreshChoices(1), QList<int>({1, 6, 12, 24, 48, 168}));

  struct NameCase {
    const char *input, *name;
  };
  // Only the last suffix is cut, so "a.b.m3u" keeps "a.b". Cutting ".m3u" would leave an empty
  // name, and it stays whole.
  for (const NameCase &c : {NameCase{"news.m3u8", "news"}, NameCase{"a.b.m3u", "a.b"},
                            NameCase{".m3u", ".m3u"}, NameCase{"plain", "plain"}}) {
    EXPECT_EQ(fileSourceName(c.input), c.name) << c.input;
  }

  const AppLocalizations &en = L(Language::en);
  struct FormCase {
    bool isFile;
    const char *link, *name;
    // An empty optional means that the field shows no error.
    std::optional<QString> linkError, nameError;
    // Empty storedName marks a form that must be refused. Empty storedUrl beside a name marks a
    // file source, which has no link.
    std::optional<QString> storedName, storedUrl;
  };
  const QString invalid = "Invalid link. It must start with http:// or https://";
  // Links and names are trimmed. A blank name is filled in for a link from the host and the last
  // part of the path that is not empty, so "/a//b//" gives "b" while the stored link keeps its
  // double slashes. Without such a part the host stands alone. For a file the link is not checked,
  // and a blank name is an error because there is no link to take one from.
  const FormCase cases[] = {
      {false,
       "  https://example.com/lists/tv.m3u  ",
       "",
       {},
       {},
       "example.com / tv.m3u",
       "https://example.com/lists/tv.m3u"},
      {false, "http://example.com/a//b//", " Mine ", {}, {}, "Mine", "http://example.com/a//b//"},
      {false, "http://example.com/a//b//", "", {}, {}, "example.com / b", "http://example.com/a//b//"},
      {false, "https://example.com/", "", {}, {}, "example.com", "https://example.com/"},
      {false, "https://example.com", "", {}, {}, "example.com", "https://example.com"},
      {false, "   ", "x", "Required", {}, {}, {}},
      {false, "ftp://example.com/list.m3u", "x", invalid, {}, {}, {}},
      {false, "https:///list.m3u", "x", invalid, {}, {}, {}},
      {false, "example.com/list.m3u", "x", invalid, {}, {}, {}},
      {true, "", "  ", {}, "Required", {}, {}},
      {true, "", " Renamed ", {}, {}, "Renamed", {}},
  };
  for (const FormCase &c : cases) {
    const SourceFormCheck check = submitSourceForm(en, c.isFile, c.link, c.name, 48);
    EXPECT_EQ(check.linkError, c.linkError) << c.link;
    EXPECT_EQ(check.nameError, c.nameError) << c.link;
    if (c.storedName) {
      // Stops here if there is no result, as the lines below dereference it.
      ASSERT_TRUE(check.result) << c.link;
      EXPECT_EQ(check.result->name, *c.storedName);
      EXPECT_EQ(check.result->url, c.storedUrl);
      EXPECT_EQ(check.result->hours, 48);
    } else {
      // A form with an error must not hand out a result that a caller could store.
      EXPECT_FALSE(check.result) << c.link;
    }
  }
}

TEST(LibraryTexts, TileStatusLines) {
  const CatalogSource *all = catalogById(QString("iptvorg-all"));
  const CatalogSource *freeTv = catalogById(QString("freetv-israel"));
  ASSERT_TRUE(all && freeTv);
  // Copies of a real entry with the channel estimate set by hand, so the expected texts do not
  // change when the catalogue's numbers do.
  CatalogSource sized = *all;
  sized.approxChannels = 1100;
  CatalogSource unsized = *all;
  // Without an estimate the "About" part is left out and the line starts with the provider.
  unsized.approxChannels.reset();
  CatalogSource huge = *all;
  // Large enough for the warning about a long load, which the 1100 of sized does not bring up.
  huge.approxChannels = 11500;

  Source fresh;
  fresh.enabled = true;
  Source failedOn = fresh;
  failedOn.lastError = "network";
  // The same error on a list that is switched off, where the tile must not show it.
  Source failedOff = failedOn;
  failedOff.enabled = false;
  Source loaded = fresh;
  // The current time will do, because the tile's line does not print it.
  loaded.lastRefreshed = QDateTime::currentDateTime();
  loaded.channelCount = 40;

  struct Case {
    const char *what;
    const CatalogSource *entry;
    Source source;
    bool refreshing;
    std::optional<SourceLinkCounts> counts;
    QString en;
    bool error;
  };
  // A running refresh comes first and hides even an error. Next comes the error of a list that is
  // on, which replaces the whole line and sets the error flag. A loaded list shows its real count
  // of 40, or its link health once links have been checked: the counts 2, 40, 1 are checked, total
  // and working, and give "1 of 40".
  const Case cases[] = {
      {"large",
       &huge,
       fresh,
       false,
       {},
       "About 11500 channels · iptv-org · Very large list, takes longer to load",
       false},
      {"sized", &sized, fresh, false, {}, "About 1100 channels · iptv-org", false},
      {"unsized", &unsized, fresh, false, {}, "iptv-org", false},
      {"refreshing", &huge, failedOn, true, {}, "Loading...", false},
      {"failed on",
       &huge,
       failedOn,
       false,
       {},
       "Could not connect. Check your internet connection and try again.",
       true},
      {"failed off", &sized, failedOff, false, {}, "About 1100 channels · iptv-org", false},
      {"loaded", freeTv, loaded, false, {}, "40 channels · Free-TV", false},
      {"loaded health", freeTv, loaded, false, SourceLinkCounts{2, 40, 1}, "1 of 40 working · Free-TV",
       false},
  };
  for (const Case &c : cases) {
    const LibraryStatus st = libraryTileStatus(L(Language::en), *c.entry, c.source, c.refreshing, c.counts);
    EXPECT_EQ(st.text, c.en) << c.what;
    EXPECT_EQ(st.error, c.error) << c.what;
  }
  EXPECT_EQ(libraryTileStatus(L(Language::he), huge, fresh, false, {}).text,
            "כ-11500 ערוצים · iptv-org · רשימה גדולה מאוד, הטעינה לוקחת יותר זמן");
  EXPECT_EQ(libraryTileStatus(L(Language::ar), sized, fresh, false, {}).text, "حوالي 1100 قناة · iptv-org");
  EXPECT_EQ(libraryTileStatus(L(Language::ru), sized, fresh, false, {}).text,
            "Около 1100 каналов · iptv-org");
}

TEST(LibrarySection, GroupsBySectionWithTheLaterRowWinning) {
  auto row = [](std::int64_t id, const char *catalogId) {
    Source s;
    s.id = id;
    s.catalogId = QString(catalogId);
    return s;
  };
  // Rows 1 and 5 share a catalogue id. The ids in rows 3, 4 and 6 belong to no library tile.
  const std::vector<Source> rows = {row(1, "iptvorg-all"), row(2, "freetv-israel"),
                                    row(3, "user-adult"),  row(4, "tovin-replacements"),
                                    row(5, "iptvorg-all"), row(6, "gone")};
  const std::vector<LibraryGroup> groups = libraryGroups(rows);
  ASSERT_EQ(groups.size(), 2U);  // no categories or languages rows
  // Israel comes first although its row follows a world row, so the groups keep the order of the
  // sections and not of the rows.
  EXPECT_EQ(groups[0].section, CatalogSection::israel);
  ASSERT_EQ(groups[0].tiles.size(), 1U);
  EXPECT_EQ(groups[0].tiles[0].source.id, 2);
  EXPECT_EQ(groups[1].section, CatalogSection::world);
  ASSERT_EQ(groups[1].tiles.size(), 1U);
  // Row 5 replaces row 1, and the list still gets a single tile.
  EXPECT_EQ(groups[1].tiles[0].source.id, 5);
  EXPECT_TRUE(libraryGroups({}).empty());
}

TEST(LibrarySection, SwitchingOnRefreshesOnlyWhatIsStale) {
  // The time is passed in, so the limits below can be tested to the minute without depending on
  // the clock.
  const QDateTime now(QDate(2026, 3, 5), QTime(12, 0));
  struct Case {
    const char *what;
    std::optional<QDateTime> lastRefreshed;
    std::optional<QString> lastError;
    bool refresh;
  };
  // The limit itself counts as stale: exactly 24 h is refreshed and one minute less is not. A
  // stored error asks for a new load even after one hour. A time two hours ahead, left by a clock
  // that was set back, gives a negative age and counts as fresh.
  const Case cases[] = {
      {"5 h ago", now.addSecs(-5 * 3600), {}, false},
      {"23 h 59 min ago", now.addSecs(-24 * 3600 + 60), {}, false},
      {"24 h ago", now.addSecs(-24 * 3600), {}, true},
      {"30 h ago", now.addSecs(-30 * 3600), {}, true},
      {"never", {}, {}, true},
      {"failed", now.addSecs(-3600), "http:500", true},
      {"clock set back", now.addSecs(7200), {}, false},
  };
  for (const Case &c : cases) {
    Source s;
    s.refreshHours = 24;
    s.lastRefreshed = c.lastRefreshed;
    s.lastError = c.lastError;
    EXPECT_EQ(libraryNeedsRefresh(s, now), c.refresh) << c.what;
  }
}

}  // namespace
}  // namespace solvane
