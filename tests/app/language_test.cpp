// Every text a user can meet in the window, its menus and its dialogs is Norwegian: the walk collects the
// texts of the widgets, of the context menus Qt builds for them (cell editor, scroll bars, spin boxes), of
// the colour dialog and of the message boxes, with the program's translation of Qt's strings loaded.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QXmlStreamReader>
#include <functional>

#include "app/form_fixture.h"
#include "platform/ui/translation.h"

namespace {

using formtest::FormTest;
using formtest::groups;
using formtest::writeTable;

// Words of Qt's own English texts that are not Norwegian words: any of them in a shown text means an
// untranslated Qt string.
const QSet<QString>& englishWords() {
    static const QSet<QString> words = {
        "undo",      "redo",    "cut",       "copy",     "paste",   "delete",   "select",   "all",
        "scroll",    "here",    "top",       "bottom",   "page",    "up",       "down",     "left",
        "right",     "edge",    "basic",     "colors",   "colours", "color",    "colour",   "pick",
        "screen",    "custom",  "add",       "to",       "hue",     "sat",      "val",      "red",
        "green",     "blue",    "alpha",     "channel",  "cancel",  "step",     "insert",   "unicode",
        "character", "mark",    "embedding", "override", "pop",     "isolate",  "first",    "strong",
        "zero",      "width",   "joiner",    "space",    "cursor",  "press",    "yes",      "no",
        "save",      "open",    "close",     "apply",    "reset",   "help",     "abort",    "retry",
        "ignore",    "discard", "show",      "details",  "hide",    "restore",  "defaults", "the",
        "of",        "and",     "at",        "with",     "from",    "selected", "clear"};
    return words;
}

QString plain(QString t) {
    // Mnemonics and the shortcut after a tab are not words.
    t = t.section(QLatin1Char('\t'), 0, 0);
    t.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return t.trimmed();
}

struct Seen {
    QStringList texts;  // "where: text"
    void add(const QString& where, const QString& text) {
        const QString p = plain(text);
        if (!p.isEmpty()) texts << where + QStringLiteral(": ") + p;
    }
};

void collectMenu(Seen& seen, const QString& where, QMenu* menu) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        seen.add(where, a->text());
        if (a->menu()) collectMenu(seen, where, a->menu());
    }
}

// The context menu a widget shows on a right click, read while it is open and then closed.
void collectContextMenu(Seen& seen, const QString& where, QWidget* w, bool required = true) {
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened = true;
            collectMenu(seen, where, menu);
            menu->close();
        }
    });
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &ev);
    QApplication::processEvents();
    if (required) {
        EXPECT_TRUE(opened) << where.toStdString() << " showed no context menu";
    }
}

void collectWidget(Seen& seen, const QString& where, QWidget* w) {
    const QString name = where + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className());
    seen.add(name + QStringLiteral(" (hint)"), w->toolTip());
    seen.add(name + QStringLiteral(" (what's this)"), w->whatsThis());
    seen.add(name + QStringLiteral(" (status)"), w->statusTip());
    if (w->isWindow()) seen.add(name + QStringLiteral(" (title)"), w->windowTitle());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) seen.add(name, b->text());
    if (auto* l = qobject_cast<QLabel*>(w)) seen.add(name, l->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) seen.add(name, g->title());
    if (auto* e = qobject_cast<QLineEdit*>(w))
        seen.add(name + QStringLiteral(" (placeholder)"), e->placeholderText());
    if (auto* c = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < c->count(); ++i) seen.add(name, c->itemText(i));
    if (auto* h = qobject_cast<QHeaderView*>(w); h && h->model())
        for (int i = 0; i < h->count(); ++i)
            seen.add(name, h->model()->headerData(i, h->orientation()).toString());
    for (QAction* a : w->actions()) seen.add(name + QStringLiteral(" (action)"), a->text());
}

// The widgets under root, and the context menus of those that have Qt's own.
void collectTree(Seen& seen, const QString& where, QWidget* root) {
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        collectWidget(seen, where, w);
        const QString name = where + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className());
        if (auto* sb = qobject_cast<QScrollBar*>(w)) {
            if (sb->isVisible()) collectContextMenu(seen, name + QStringLiteral(" menu"), sb);
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            if (spin->isVisible()) collectContextMenu(seen, name + QStringLiteral(" menu"), spin);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            // Text that can be selected has Qt's own menu.
            if (l->isVisible() && (l->textInteractionFlags() & Qt::TextSelectableByMouse))
                collectContextMenu(seen, name + QStringLiteral(" menu"), l, false);
        } else if (auto* le = qobject_cast<QLineEdit*>(w)) {
            // A spin box's line edit shows the spin box's menu, walked above.
            if (le->isVisible() && !qobject_cast<QAbstractSpinBox*>(le->parentWidget()))
                collectContextMenu(seen, name + QStringLiteral(" menu"), le);
        }
    }
}

// Runs body while a modal dialog opened by open() is up; body gets the dialog and closes it.
void whileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& body) {
    bool ran = false;
    std::function<void()> poll;
    poll = [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            ran = true;
            body(m);
            return;
        }
        QTimer::singleShot(10, poll);
    };
    QTimer::singleShot(10, poll);
    open();
    EXPECT_TRUE(ran) << "no dialog came up";
}

// The English source texts that the translation renders otherwise: none of them may be shown.
QSet<QString> translatedSources() {
    QSet<QString> out;
    QFile f(QStringLiteral(KESP_SOURCE_DIR "/translations/qt_nb.ts"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    QXmlStreamReader xml(&f);
    QString source;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement()) continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString t = xml.readElementText();
            if (plain(t) != plain(source)) out.insert(plain(source));
        } else if (xml.name() == QLatin1String("numerusform")) {
            xml.skipCurrentElement();
        }
    }
    return out;
}

QStringList english(const Seen& seen) {
    const QSet<QString> sources = translatedSources();
    QStringList bad;
    for (const QString& entry : seen.texts) {
        const QString text = entry.section(QStringLiteral(": "), 1);
        bool found = sources.contains(text);
        for (const QString& word :
             text.toLower().split(QRegularExpression(QStringLiteral("[^a-z]+")), Qt::SkipEmptyParts))
            found = found || englishWords().contains(word);
        if (found) bad << entry;
    }
    return bad;
}

class LanguageTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        ASSERT_TRUE(ui::InstallTranslation()) << "the Bokmål translation of Qt's texts was not found";
    }
};

TEST_F(LanguageTest, WindowMenusAndDialogsShowNoEnglish) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 80));
    TKespForm& f = create();
    Seen seen;

    // The window with its scroll bars, then the cell editor and its menu.
    f.DBGrid1->setFocus();
    QApplication::processEvents();
    collectTree(seen, QStringLiteral("vindu"), &f);
    QWidget* editor = typeIntoCell(f.DBGrid1, QStringLiteral("7"));
    ASSERT_NE(editor, nullptr);
    collectContextMenu(seen, QStringLiteral("celleredigering"), editor);
    QTest::keyClick(editor, Qt::Key_Escape);

    // The colour dialog, in its normal look and while it picks a colour from the screen.
    f.GrafKnapp->Click();
    whileModal([&] { f.SpeedButton14->Click(); },
               [&](QWidget* dialog) {
                   collectTree(seen, QStringLiteral("fargevalg"), dialog);
                   for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                       if (plain(b->text()) == QStringLiteral("Velg skjermfarge") ||
                           plain(b->text()) == QStringLiteral("Pick Screen Color")) {
                           b->click();
                           QApplication::processEvents();
                           for (QLabel* l : dialog->findChildren<QLabel*>())
                               seen.add(QStringLiteral("fargevalg/skjermfarge"), l->text());
                           QTest::keyClick(dialog, Qt::Key_Escape);
                       }
                   QApplication::processEvents();
                   if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
               });

    // The error box and the question of the default handler.
    ui::Application::setErrorReporter(nullptr);
    ui::Application::setConfirmer(nullptr);
    for (bool question : {false, true})
        whileModal(
            [&] {
                if (question)
                    ui::Application::Confirm("Slette posten?");
                else
                    ui::Application::ShowError("Feil");
            },
            [&](QWidget* box) {
                collectTree(seen, QStringLiteral("meldingsboks"), box);
                static_cast<QDialog*>(box)->done(0);
            });

    ASSERT_GT(seen.texts.size(), 50);
    const QStringList bad = english(seen);
    EXPECT_TRUE(bad.isEmpty()) << "English:\n"
                               << bad.join(QLatin1Char('\n')).toStdString() << "\nall texts:\n"
                               << seen.texts.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
