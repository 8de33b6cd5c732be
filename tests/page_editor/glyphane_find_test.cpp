// The window's keys at F1 and the find bar: the list drawn from the table
// that sets the keys up, the bar under the text box.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTableWidget>
#include <QTest>

#include "find_bar.h"
#include "glyphane_fixture.h"
#include "keys_dialog.h"
#include "main_form_layout.h"
#include "window_keys.h"

namespace {

using namespace glyphane_test;

class GlyphaneFindTest : public GlyphaneTest {
  protected:
    // Keys go through the window's shortcuts only when it is active.
    void startActive() {
        start();
        ASSERT_FALSE(form->Terminated);
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->Memo1->setFocus();
    }

    // F1's list as shown: each row's keys and what they do.
    struct ListedKey {
        QKeySequence keys;
        QString where;
        QString what;
    };
    std::vector<ListedKey> listedKeys() {
        const std::size_t before = dialogs.modals.size();
        QTest::keyClick(form->Memo1, Qt::Key_F1);
        EXPECT_EQ(dialogs.modals.size(), before + 1);
        if (dialogs.modals.size() != before + 1) return {};
        auto* dialog = qobject_cast<KeysDialog*>(dialogs.modals.back());
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return {};
        std::vector<ListedKey> listed;
        const QTableWidget& table = *dialog->Table;
        for (int row = 0; row < table.rowCount(); ++row)
            for (const QString& key : table.item(row, 0)->text().split(QStringLiteral(", ")))
                listed.push_back({QKeySequence::fromString(key, QKeySequence::NativeText),
                                  table.item(row, 1)->text(), table.item(row, 2)->text()});
        return listed;
    }

    // The window's own actions and shortcuts, not those of other windows.
    std::vector<QKeySequence> actionKeys() const {
        std::vector<QKeySequence> keys;
        for (QAction* action : form->findChildren<QAction*>()) {
            auto* owner = qobject_cast<QWidget*>(action->parent());
            if (!owner || owner->window() != form.get()) continue;
            for (const QKeySequence& key : action->shortcuts()) keys.push_back(key);
        }
        return keys;
    }
    std::vector<QKeySequence> shortcutKeys() const {
        std::vector<QKeySequence> keys;
        for (QShortcut* shortcut : form->findChildren<QShortcut*>())
            for (const QKeySequence& key : shortcut->keys()) keys.push_back(key);
        return keys;
    }
};

bool contains(const std::vector<QKeySequence>& keys, const QKeySequence& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST_F(GlyphaneFindTest, F1ListsEveryKeyOfTheWindowAndNothingElse) {
    startActive();
    const std::vector<ListedKey> listed = listedKeys();
    ASSERT_FALSE(listed.empty());
    const auto isListed = [&](const QKeySequence& key) {
        return std::any_of(listed.begin(), listed.end(),
                           [&](const ListedKey& row) { return row.keys == key; });
    };
    const std::vector<QKeySequence> actions = actionKeys();
    const std::vector<QKeySequence> shortcuts = shortcutKeys();
    ASSERT_FALSE(actions.empty());
    ASSERT_FALSE(shortcuts.empty());
    for (const QKeySequence& key : actions) EXPECT_TRUE(isListed(key)) << key.toString().toStdString();
    for (const QKeySequence& key : shortcuts)
        EXPECT_TRUE(isListed(key)) << key.toString().toStdString();

    // Every listed key is one the window has, the page bar's its own.
    const QString pageBar = scopeText(KeyScope::PageBar);
    for (const ListedKey& row : listed) {
        const std::string name = row.keys.toString().toStdString();
        EXPECT_FALSE(row.keys.isEmpty()) << row.what.toStdString();
        EXPECT_FALSE(row.what.isEmpty()) << name;
        if (row.where != pageBar) {
            EXPECT_TRUE(contains(actions, row.keys) || contains(shortcuts, row.keys)) << name;
            continue;
        }
        // The bar moves a page for each of its keys, to the side it says.
        goTo(40);
        form->ScrollBar1->setFocus();
        QTest::keyClick(form->ScrollBar1, row.keys[0].key(), row.keys[0].keyboardModifiers());
        const int page = form->Document.CurrentPage();
        if (row.what == QStringLiteral("Next page"))
            EXPECT_EQ(page, 41) << name;
        else if (row.what == QStringLiteral("Previous page"))
            EXPECT_EQ(page, 39) << name;
        else if (row.what == QStringLiteral("First page"))
            EXPECT_EQ(page, 0) << name;
        else if (row.what == QStringLiteral("Last page"))
            EXPECT_EQ(page, kPageCount - 1) << name;
        else
            ADD_FAILURE() << "the page bar does not say what " << name << " does";
    }
    // The find keys are among them.
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F3),
          QKeySequence(Qt::SHIFT | Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
          QKeySequence(Qt::CTRL | Qt::Key_H), QKeySequence(Qt::Key_Escape),
          QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_F2), QKeySequence(Qt::ALT | Qt::Key_Q),
          QKeySequence(Qt::CTRL | Qt::Key_G), QKeySequence(Qt::CTRL | Qt::Key_Return)})
        EXPECT_TRUE(isListed(key)) << key.toString().toStdString();
}

TEST_F(GlyphaneFindTest, KeysInTheTextBoxMenuShowTheSameList) {
    startActive();
    std::unique_ptr<QMenu> menu(form->Memo1->createContextMenu());
    QAction* keys = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Keys")) keys = action;
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->shortcut(), QKeySequence(Qt::Key_F1));
    keys->trigger();
    ASSERT_EQ(dialogs.modals.size(), 1u);
    auto* dialog = qobject_cast<KeysDialog*>(dialogs.modals.back());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Table->rowCount(), int(windowKeys().size()));
    EXPECT_EQ(dialog->Table->item(0, 0)->text(), QStringLiteral("F1"));
}

TEST_F(GlyphaneFindTest, CtrlFOpensTheBarUnderTheBoxAndEscClosesIt) {
    startActive();
    FindBar& bar = *form->SearchBar;
    EXPECT_FALSE(bar.isVisible());
    QTest::keyClick(form->Memo1, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.FindEdit->hasFocus());
    EXPECT_FALSE(bar.ReplaceRow->isVisible());
    // The box gives up its lower part; nothing else moves or is covered.
    const QRect box = form->Memo1->geometry();
    EXPECT_EQ(box.topLeft(), glyphane_layout::Memo1.topLeft());
    EXPECT_LT(box.height(), glyphane_layout::Memo1.height());
    EXPECT_GT(bar.geometry().top(), box.bottom());
    EXPECT_TRUE(form->rect().contains(bar.geometry()));
    for (QWidget* other : form->findChildren<QWidget*>()) {
        if (other == &bar || other->parentWidget() != form.get() || !other->isVisible()) continue;
        EXPECT_FALSE(other->geometry().intersects(bar.geometry()))
            << other->metaObject()->className();
    }
    QTest::keyClick(bar.FindEdit, Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(form->Memo1->geometry(), glyphane_layout::Memo1);
    EXPECT_TRUE(form->Memo1->hasFocus());

    // Ctrl+H shows the replace row as well, and the box makes more room.
    QTest::keyClick(form->Memo1, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.ReplaceRow->isVisible());
    EXPECT_GT(bar.geometry().top(), form->Memo1->geometry().bottom());
    EXPECT_TRUE(form->rect().contains(bar.geometry()));
    // Esc from any part of the bar.
    bar.CaseBox->setFocus();
    QTest::keyClick(bar.CaseBox, Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
}

}  // namespace
