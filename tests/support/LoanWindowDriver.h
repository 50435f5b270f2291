#pragma once
// Test support: typing loans into "Evidencija Kredita po radnicima" as the
// operator does: "Novi", then each box in its order, the text selected and
// typed over and the box left, then the window's write. Used with
// ModalDriver, which hands the window over when the program shows it.

#include "loans/FrmKrediti.h"

#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStringList>

namespace kovra::test {

// Types each loan (its boxes' texts in the window's order) as a new loan;
// the loans the window refused to write, in the order given.
inline QList<QStringList> upisiKredite(loans::FrmKrediti *f, const QList<QStringList> &krediti)
{
    QList<QStringList> odbijeni;
    for (const QStringList &k : krediti) {
        f->dugme(QStringLiteral("cmdNovi"))->click();
        for (int i = 0; i < k.size(); ++i) {
            QLineEdit *e = f->txtKred(i);
            e->setFocus();
            e->selectAll();
            e->insert(k[i]);
            Q_EMIT e->editingFinished();
        }
        if (!f->Upisi())
            odbijeni << k;
    }
    return odbijeni;
}

} // namespace kovra::test
