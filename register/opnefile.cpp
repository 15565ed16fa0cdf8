#include <string>

#include "app/Kespunit.h"
#include "register/closing.h"
#include "register/yearfile.h"

namespace {
// The fixed second place for the year tables; the database layer maps the drive where there is none.
const char* const kFallbackDirectory = "K:\\VORUDORU";
}  // namespace

QString TableNameOfYear(const QString& item) {
    return QStringLiteral("KESP") + item.left(4).mid(2) + QStringLiteral(".DBF");
}

void TKespForm::opnefile() {
    const QString item = AarCombo->Item(AarCombo->ItemIndex());
    if (Table.Active()) {
        // A record still being edited is posted (an untouched new one cancelled) before the table closes;
        // when the post fails the old year stays open and selected.
        if (!SettleBeforeClose(DataSource)) {
            AarCombo->setItemIndex(OpenYearIndex());
            return;
        }
        Table.Close();
    }
    // The index order is cleared here once the table has one: a new year opens in natural order.
    Table.setTableName(TableNameOfYear(item).toStdString());
    bool firstFailed = false;
    try {
        Table.Open();
    } catch (...) {
        // The first attempt fails silently; the other place is tried, and stays the first choice after.
        firstFailed = true;
    }
    if (firstFailed) {
        Table.setDatabaseName(Table.DatabaseName().empty() ? kFallbackDirectory : "");
        Table.Open();
    }
    Image1Click(nullptr);
}

void TKespForm::AarComboChange(QObject*) {
    opnefile();
}
