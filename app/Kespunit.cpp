#include "app/Kespunit.h"

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include "app/glyphs.h"
#include "platform/ui/application.h"
#include "register/closing.h"
#include "register/core/entry_rules.h"
#include "register/core/record_layout.h"
#include "register/core/table_name.h"
#include "register/yearfile.h"

TKespForm* KespForm = nullptr;
int32_t GruppeNr = 0;
int32_t SisteUke = 0;
int32_t SisteKar = 0;

namespace {

QFont arial(int pixels, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

template <typename W>
W* place(W* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, width, height);
    return w;
}

// A speed button of the filter group on Panel1.
ui::TSpeedButton* filterButton(QWidget* parent, int left, int top, int width, int height, const char* caption,
                               const char* hint = nullptr) {
    auto* b = place(new ui::TSpeedButton(parent), left, top, width, height);
    b->setFlat(true);
    b->setGroupIndex(2);
    b->setAllowAllUp(false);
    b->setCaption(QString::fromUtf8(caption));
    if (hint) b->setHint(QString::fromUtf8(hint));
    return b;
}

// The seven large buttons: 41 x 41, the picture above the caption.
ui::TSpeedButton* largeButton(QWidget* parent, int left, const char* caption, const QImage& glyph) {
    auto* b = filterButton(parent, left, 8, 41, 41, caption);
    b->setLayout(ui::TButtonLayout::blGlyphTop);
    if (!glyph.isNull()) b->setGlyph(glyph);
    return b;
}

// List items of a fixed height (the year list's 16 pixels).
class FixedItemHeight : public QStyledItemDelegate {
  public:
    FixedItemHeight(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
    }

  private:
    int height_;
};

}  // namespace

TKespForm::TKespForm() {
    KespForm = this;
    CreateComponents();
    SetFieldProperties();
    BindEvents();
    // The window's create event, once every component exists. A failure (no table of the year in either
    // place) is shown and the window opens with the table closed.
    ui::guarded([this] { FormCreate(this); });
}

TKespForm::~TKespForm() {
    if (!destroyed_) ui::guarded([this] { FormDestroy(this); });
    // The controls go before the table and the data source they show.
    delete GrafPanel;
    delete DBGrid1;
    delete Panel1;
    delete KnappPanel;
    if (KespForm == this) KespForm = nullptr;
}

void TKespForm::CreateComponents() {
    setCaption(QStringLiteral("Kesp versjon 2.0"));
    setDesignGeometry(209, 172, 700, 447);
    setFont(arial(13));
    setWindowIcon(QIcon(QPixmap::fromImage(glyphs::AppIcon())));

    KnappPanel = place(new ui::TPanel(this), 0, 0, 700, 39);
    ui::TWinControl::setAlign(KnappPanel, ui::TAlign::alTop);
    Panel1 = place(new ui::TPanel(this), 0, 39, 700, 58);
    ui::TWinControl::setAlign(Panel1, ui::TAlign::alTop);
    Panel1->setFont(arial(11));
    DBGrid1 = place(new ui::TDBGrid(this), 0, 97, 499, 350);
    ui::TWinControl::setAlign(DBGrid1, ui::TAlign::alClient);
    DBGrid1->setFont(arial(13));
    DBGrid1->setTitleFont(arial(12, true), QColor(128, 0, 0));
    DBGrid1->setDataSource(&DataSource);
    GrafPanel = place(new ui::TPanel(this), 499, 97, 201, 350);
    ui::TWinControl::setAlign(GrafPanel, ui::TAlign::alRight);
    GrafPanel->setVisible(false);

    // KnappPanel, left to right on screen: AarCombo, DBNavigator, GrafKnapp.
    GrafKnapp = place(new ui::TSpeedButton(KnappPanel), 328, 8, 25, 25);
    GrafKnapp->setFlat(true);
    GrafKnapp->setGlyph(glyphs::BarChart(), 2);
    GrafKnapp->setHint(QStringLiteral("Viser en graf på høyre side over total kespmengde pr dag."));
    GrafKnapp->setGroupIndex(3);
    GrafKnapp->setAllowAllUp(true);
    DBNavigator = place(new ui::TDBNavigator(KnappPanel), 72, 8, 240, 25);
    DBNavigator->setFlat(true);
    DBNavigator->setDataSource(&DataSource);
    DBNavigator->setHints({"Begynnelse av listen", "Forrige", "Neste", "Slutten av listen", "Legg til ny",
                           "Slett", "Rediger", "Godkjenn endringer", "Avbryt redigering", "Oppfrisk data"});
    AarCombo = place(new ui::TComboBox(KnappPanel), 8, 8, 57, 24);
    AarCombo->setItemDelegate(new FixedItemHeight(16, AarCombo));
    AarCombo->setItems({QStringLiteral("1997"), QStringLiteral("1998"), QStringLiteral("1999"),
                        QStringLiteral("2000"), QStringLiteral("2001"), QStringLiteral("2002"),
                        QStringLiteral("2003"), QStringLiteral("2004"), QStringLiteral("2005")});

    // Panel1: the filter group, one radio group of fourteen buttons.
    MorKnapp = largeButton(Panel1, 48, "mor", glyphs::FemaleSign());
    FarKnapp = largeButton(Panel1, 88, "far", glyphs::MaleSign());
    AlleKnapp = largeButton(Panel1, 8, "alle", QImage());
    AlleKnapp->setDown(true);
    SpeedButton3 = largeButton(Panel1, 168, "levert", glyphs::Delivered());
    SpeedButton4 = largeButton(Panel1, 208, "vraket", glyphs::Discarded());
    SpeedButton5 = filterButton(Panel1, 360, 18, 17, 17, "3", "klar for stryking ?");
    SpeedButton6 = filterButton(Panel1, 376, 18, 17, 17, "4", "uteglemt ?");
    SpeedButton7 = filterButton(Panel1, 328, 18, 17, 17, "1", "i går");
    SpeedButton8 = filterButton(Panel1, 344, 18, 17, 17, "2", "en dag for tidlig ?");
    SpeedButton9 = filterButton(Panel1, 392, 18, 17, 17, "5", "overgått ?, i morgen kansje .....");
    Label1 = place(new ui::TLabel(Panel1), 320, 3, 77, 14);
    Label1->setCaption(QStringLiteral("dager siden sist"));
    Label1->setFont(arial(11));
    SpeedButton10 = filterButton(Panel1, 312, 18, 17, 17, "0", "i dag");
    SpeedButton11 = largeButton(Panel1, 128, "begge", glyphs::PairSign());
    SpeedButton12 = filterButton(Panel1, 344, 35, 49, 17, "2-4", "potensielle strykbare kveiter");
    Bevel1 = place(new ui::TBevel(Panel1), 304, 0, 9, 57);
    Bevel1->setShape(ui::TBevelShape::bsLeftLine);
    Bevel2 = place(new ui::TBevel(Panel1), 416, 1, 9, 57);
    Bevel2->setShape(ui::TBevelShape::bsLeftLine);
    SpeedButton13 = largeButton(Panel1, 248, "kar nr.", glyphs::Tank());

    // GrafPanel: the graph, the overlay toggle and the colour choice.
    Image1 = place(new ui::TImage(GrafPanel), 8, 40, 183, 201);
    Image1->setHint(QStringLiteral("Klikk her for å friske opp grafen."));
    LeggTilKnapp = place(new ui::TSpeedButton(GrafPanel), 8, 8, 25, 25);
    LeggTilKnapp->setFlat(true);
    LeggTilKnapp->setCaption(QStringLiteral("+"));
    LeggTilKnapp->setFont(arial(16, true));
    LeggTilKnapp->setHint(QStringLiteral("Legg på graf uten å fjerne forrige"));
    LeggTilKnapp->setGroupIndex(4);
    LeggTilKnapp->setAllowAllUp(true);
    SpeedButton14 = place(new ui::TSpeedButton(GrafPanel), 32, 8, 25, 25);
    SpeedButton14->setFlat(true);
    SpeedButton14->setGlyph(glyphs::ColourSquares());
    SpeedButton14->setHint(QStringLiteral("Velg farge på graf"));

    // Tab orders: the panels, then the grid; inside KnappPanel the navigator before the year list.
    setTabOrder(KnappPanel, Panel1);
    setTabOrder(Panel1, DBGrid1);
    setTabOrder(DBGrid1, GrafPanel);
    setTabOrder(DBNavigator, AarCombo);
    setActiveControl(DBGrid1);
}

void TKespForm::BindEvents() {
    Table.OnNewRecord = [this](db::TTable& t) { TableNewRecord(t); };
    Table.BeforePost = [this](db::TTable& t) { TableBeforePost(t); };
    Table.BeforeCancel = [this](db::TTable& t) { TableBeforeCancel(t); };
    AarCombo->OnChange = [this] { AarComboChange(AarCombo); };
    AlleKnapp->OnClick = [this] { AlleKnappClick(AlleKnapp); };
    MorKnapp->OnClick = [this] { MorKnappClick(MorKnapp); };
    FarKnapp->OnClick = [this] { FarKnappClick(FarKnapp); };
    SpeedButton11->OnClick = [this] { SpeedButton11Click(SpeedButton11); };
    SpeedButton3->OnClick = [this] { SpeedButton3Click(SpeedButton3); };
    SpeedButton4->OnClick = [this] { SpeedButton4Click(SpeedButton4); };
    SpeedButton13->OnClick = [this] { SpeedButton13Click(SpeedButton13); };
    SpeedButton10->OnClick = [this] { SpeedButton10Click(SpeedButton10); };
    SpeedButton7->OnClick = [this] { SpeedButton7Click(SpeedButton7); };
    SpeedButton8->OnClick = [this] { SpeedButton8Click(SpeedButton8); };
    SpeedButton5->OnClick = [this] { SpeedButton5Click(SpeedButton5); };
    SpeedButton6->OnClick = [this] { SpeedButton6Click(SpeedButton6); };
    SpeedButton9->OnClick = [this] { SpeedButton9Click(SpeedButton9); };
    SpeedButton12->OnClick = [this] { SpeedButton12Click(SpeedButton12); };
    DBGrid1->OnTitleClick = [this](const ui::TColumn& c) { DBGrid1TitleClick(c); };
    GrafKnapp->OnClick = [this] { GrafKnappClick(GrafKnapp); };
    LeggTilKnapp->OnClick = [this] { LeggTilKnappClick(LeggTilKnapp); };
    SpeedButton14->OnClick = [this] { SpeedButton14Click(SpeedButton14); };
    Image1->OnClick = [this] { Image1Click(Image1); };
}

void TKespForm::SetFieldProperties() {
    reg::SetFieldDisplay(Table);
}

void TKespForm::FormCreate(QObject*) {
    reg::ForgetPostedValues(Carried());
    AarCombo->setItemIndex(4);
    opnefile();
    if (Table.Active()) Table.Last();
    reg::TakeGroupNumber(EntryFields(), Carried());
}

void TKespForm::FormDestroy(QObject*) {
    destroyed_ = true;
    // Normally the close has settled the record already; this covers a window destroyed without a close.
    ui::guarded([this] { reg::SettleBeforeClose(DataSource); });
    Table.Close();
}

void TKespForm::closeEvent(QCloseEvent* e) {
    bool settled = false;
    ui::guarded([&] { settled = reg::SettleBeforeClose(DataSource); });
    if (settled)
        ui::TForm::closeEvent(e);
    else
        e->ignore();
}

int TKespForm::OpenYearIndex() const {
    for (int i = 0; i < AarCombo->count(); ++i)
        if (QString::fromStdString(Table.TableName())
                .compare(QString::fromStdString(reg::TableNameOfYear(AarCombo->Item(i).toStdString())),
                         Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

reg::EntryFields TKespForm::EntryFields() {
    return {Table, TableGRNR, TableUKE, TableKAR, TableDATO, TableVOLUM, TablePBEFRU, TableFUTBYT};
}

reg::CarriedValues TKespForm::Carried() {
    return {GruppeNr, SisteUke, SisteKar};
}

int TKespForm::OpenYear() const {
    const int i = OpenYearIndex();
    return AarCombo->Item(i >= 0 ? i : AarCombo->ItemIndex()).left(4).toInt();
}
