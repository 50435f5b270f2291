/*
 * Holds the module's one set of replaceable services and the currency dialog. The set is created
 * on the first call and handed out by reference, so a function assigned through it is seen by
 * later callers.
 */
#include "PayordersState.h"

#include "VirmanTabela.h"

#include <QApplication>
#include <QInputDialog>

namespace kovra::payorders {

PayordersServisi &payordersServisi()
{
    static PayordersServisi s;
    return s;
}

std::optional<QString> pitajValutuDijalogom()
{
    // A refused answer is offered again for correction.
    QString odgovor = QStringLiteral("EUR");
    for (;;) {
        bool ok = false;
        odgovor = QInputDialog::getText(QApplication::activeWindow(), QStringLiteral("Promena strukture virmana"),
                                        QStringLiteral("Unesite oznaku osnovne Valute u kojoj se vrši plaćanje (EUR, DIN ...)"),
                                        QLineEdit::Normal, odgovor, &ok);
        if (!ok)
            return QString();
        odgovor = odgovor.trimmed();
        if (ispravnaValuta(odgovor))
            return odgovor;
    }
}

} // namespace kovra::payorders
