#include "components/icons/icon_provider.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// An icon file is drawn in the asked colour; names outside the icon set
// (unknown, or reaching for other files) give nothing.
TEST(IconProvider, DrawsAnIconInTheAskedColourAndNothingElse) {
  const QByteArray svg = IconImageProvider::tinted(QStringLiteral("search"), QColor(0x12, 0x34, 0x56));
  EXPECT_TRUE(svg.contains("#123456"));
  EXPECT_FALSE(svg.contains("currentColor"));
  for (const char *name : {"no_such_icon", "../qmldir", "search.svg", "", "Search"}) {
    EXPECT_TRUE(IconImageProvider::tinted(QString::fromLatin1(name), Qt::white).isEmpty()) << name;
  }

  IconImageProvider provider;
  QSize size;
  const QUrl url = Icons(nullptr).url(QStringLiteral("add"), QColor(255, 0, 0));
  ASSERT_EQ(url.scheme(), "image");
  ASSERT_EQ(url.host(), "icon");
  const QString id = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
  const QImage image = provider.requestImage(id, &size, QSize(48, 48));
  ASSERT_EQ(image.size(), QSize(48, 48));
  EXPECT_EQ(size, QSize(48, 48));
  // The centre of the plus sign is painted red; a corner stays clear.
  EXPECT_EQ(image.pixelColor(24, 24), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
  EXPECT_TRUE(
      provider.requestImage(QStringLiteral("no_such_icon?color=%23ffffff"), &size, QSize(24, 24)).isNull());
}

}  // namespace
}  // namespace solvane
