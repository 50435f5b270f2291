#pragma once
// Test support: typing a worker into the worker window "Podaci o radniku"
// (F3 Radnici > Novi, or > Modifikuj) as the operator does: each box found
// by its object name "txt<Column>" and typed into, the status chosen in its
// list, the ticks "Aktivan" and "Član Sindikata" clicked when they differ
// from what is wanted, then "&Upis" as its key (Alt+U) presses it: the focus
// stays in the box last typed into. Used with ModalDriver, which hands the
// window over when the program shows it.

#include "registry/FrmRadnik1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

namespace kovra::test {

struct UnosRadnika {
    QMap<QString, QString> polja;   // by column: the text as typed
    int status = -1;                // -1: as the window proposes
    std::optional<bool> aktivan, sindikat;
};

// Types `u` into the worker window `prozor` and presses "&Upis"; on a refusal
// the window is left with "&Odustani". Empty when the worker was saved, else
// what went wrong.
inline QString upisiURadnika(QWidget *prozor, const UnosRadnika &u)
{
    auto *f = qobject_cast<registry::FrmRadnik1 *>(prozor);
    if (!f)
        return QStringLiteral("not the worker window: ") + QString::fromLatin1(prozor->metaObject()->className());
    QString greska;
    for (auto it = u.polja.cbegin(); it != u.polja.cend(); ++it) {
        auto *box = f->findChild<QLineEdit *>(QStringLiteral("txt") + it.key());
        if (!box || !box->isVisibleTo(f) || !box->isEnabled()) {
            greska += QStringLiteral("no box for %1; ").arg(it.key());
            continue;
        }
        box->setFocus();
        box->selectAll();
        box->insert(it.value());
        box->setModified(true);
        Q_EMIT box->editingFinished();
    }
    if (u.status >= 0) {
        QComboBox *c = f->findChild<QComboBox *>(QStringLiteral("cboStatus"));
        const int i = c ? c->findData(u.status) : -1;
        if (i < 0) {
            greska += QStringLiteral("no status %1; ").arg(u.status);
        } else {
            c->setCurrentIndex(i);
            Q_EMIT c->activated(i);
        }
    }
    auto klikni = [f](const char *kolona, std::optional<bool> hoce) {
        QCheckBox *c = f->cek(QLatin1String(kolona));
        if (c && hoce && c->isChecked() != *hoce)
            c->click();
    };
    klikni("Aktivan", u.aktivan);
    klikni("Sindikat", u.sindikat);
    if (!greska.isEmpty() || !f->Upis()) {
        f->Odustani();
        return greska.isEmpty() ? QStringLiteral("the window refused the worker %1").arg(u.polja.value(QStringLiteral("Radnik")))
                                : greska;
    }
    return {};
}

} // namespace kovra::test
