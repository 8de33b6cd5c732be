#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <ostream>

#include "AboutUnit.h"

namespace {

struct TitleCase {
    const char* name;
    const char* title;
};
void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

class AboutFormTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(AboutFormTest, ShowsTitleAuthorVersionAndLink) {
    const QString title = QString::fromLatin1(GetParam().title);
    TAboutForm form(title);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(form.size(), QSize(401, 165));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.isVisible());

    EXPECT_EQ(form.Label1->text(), title);
    EXPECT_TRUE(form.Label1->font().bold());
    EXPECT_EQ(form.Label1->pos(), QPoint(175, 8));
    EXPECT_GE(form.Label1->width(), form.Label1->fontMetrics().horizontalAdvance(title));
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8(grave::about::AuthorName));
    EXPECT_EQ(form.Label2->pos(), QPoint(175, 27));
    EXPECT_FALSE(form.Label2->font().bold());
    EXPECT_EQ(form.Label3->text(), QStringLiteral("Version 1.0"));
    EXPECT_EQ(form.Label3->pos(), QPoint(175, 46));
    EXPECT_EQ(form.LinkLabel1->pos(), QPoint(175, 70));
    EXPECT_EQ(form.Button1->text(), QStringLiteral("Close"));
    EXPECT_EQ(form.Button1->geometry(), QRect(320, 132, 75, 25));
    EXPECT_EQ(form.LinkLabel1->nextInFocusChain(), form.Button1);

    const QString address = QString::fromUtf8(grave::about::AuthorAddress);
    EXPECT_TRUE(address.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(form.LinkLabel1->text().contains(QStringLiteral("href=\"%1\"").arg(address)));
    EXPECT_TRUE(form.LinkLabel1->text().contains(QStringLiteral(">%1<").arg(address.mid(8))));
}

INSTANTIATE_TEST_SUITE_P(Programs, AboutFormTest,
                         ::testing::Values(TitleCase{"Framewick",
                                                     "Gravemoor MDEC Subtitle Converter"},
                                           TitleCase{"Glyphane", "Gravemoor PSX ZERAD.PIX Editor"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AboutLogoTest, Is150SquareWithTransparentAndOpaqueParts) {
    TAboutForm form(QStringLiteral("x"));
    EXPECT_EQ(form.Image1->geometry(), QRect(8, 8, 150, 150));
    const QImage logo = form.Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(logo.size(), QSize(150, 150));
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(logo.pixel(75, 75)), 255);
}

TEST(AboutAddressTest, SchemeIsLeftOff) {
    EXPECT_EQ(grave::about::addressWithoutScheme(QStringLiteral("https://a.example/b")),
              QStringLiteral("a.example/b"));
    EXPECT_EQ(grave::about::addressWithoutScheme(QStringLiteral("a.example")),
              QStringLiteral("a.example"));
}

// Stands in for the user's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    void open(const QUrl& url) { urls << url; }
};

TEST(AboutLinkTest, ClickOpensTheAddressAndLeavesTheDialogOpen) {
    TAboutForm form(QStringLiteral("Gravemoor MDEC Subtitle Converter"));
    form.show();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    emit form.LinkLabel1->linkActivated(QString::fromUtf8(grave::about::AuthorAddress));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl(QString::fromUtf8(grave::about::AuthorAddress)));
    EXPECT_TRUE(form.isVisible());
}

TEST(AboutCloseTest, CloseHidesTheSameDialogForNextTime) {
    TAboutForm form(QStringLiteral("t"));
    for (int i = 0; i < 2; ++i) {
        form.show();
        ASSERT_TRUE(form.isVisible());
        form.Button1->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    EXPECT_EQ(form.Label1->text(), QStringLiteral("t"));
}

}  // namespace

#include "about_form_test.moc"
