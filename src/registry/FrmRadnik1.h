#pragma once
// The worker editor "Podaci o radniku": one worker of the list's own
// recordset on a form of labelled boxes, for a new worker or the current one.
// What "&Upis" saves is at once the list's current row.

#include "platform/db/Recordset.h"

#include <QDialog>
#include <QMap>
#include <QSet>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kovra::registry {

class FieldBinder;

class FrmRadnik1 : public QDialog {
    Q_OBJECT
public:
    explicit FrmRadnik1(QWidget *parent = nullptr);
    ~FrmRadnik1() override;

    // Sets the editor up on `rs0` (a new worker when bpNovi) without showing it.
    void pripremi(kovra::db::RecordsetPtr rs0, bool bpNovi);
    // pripremi, then shows the editor modally.
    void Prikaz(kovra::db::RecordsetPtr rs0, bool bpNovi);

    // The code proposed for a new worker: the table's next code, or "1"
    // followed by zeros to the code width when the table has no worker. A
    // next code wider than the key is not proposed: then the lowest free
    // code of the width, or an empty text when all are taken.
    static QString sledecaSifraRadnika(int sirina);

    // "&Upis": true when the row was saved and the editor closed.
    bool Upis();
    void Odustani();

    QLineEdit *polje(const QString &kolona) const { return m_boxes.value(kolona.toLower()); }
    QCheckBox *cek(const QString &kolona) const { return m_checks.value(kolona.toLower()); }
    QComboBox *lista(const QString &kolona) const { return m_liste.value(kolona.toLower()); }
    QComboBox *cboStatus() const { return m_status; }
    QPushButton *cmdUpis() const { return m_upis; }
    int sirinaSifre() const { return m_sirina; }
    FieldBinder *binder() const { return m_binder; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;

private:
    void napravi();
    void napuniListe();
    void sifraPromenjena(const QString &kolona, const QString &tekst);
    void upisiSifru(const QString &kolona, int indeks);
    // The employer's municipality as a code of the list, "000" when unknown.
    QString opstinaPoslodavca() const;
    // A wrong JMBG or account: the clerk keeps it (true) or goes back to the box.
    bool potvrdiKontrolneBrojeve();
    // A typed JMBG another worker already has: asked, naming him.
    bool potvrdiJedinstvenJmbg();
    // A corrected identity number still carried by the worker's return
    // items: asked, before anything is written, whether they take it too.
    struct PrenosJmbga {
        QString radnik, stari, novi;
    };
    std::optional<PrenosJmbga> pitajZaPrijave();

    kovra::db::RecordsetPtr m_rs;
    bool m_novi = false;
    int m_sirina = 4;
    bool m_piseSifru = false;
    bool m_izmenjeno = false;   // the clerk typed or chose something
    QSet<QString> m_otkucano;   // boxes the clerk typed into (columns, lower case)
    FieldBinder *m_binder = nullptr;
    QMap<QString, QLineEdit *> m_boxes;      // by column, lower case
    QMap<QString, QLabel *> m_labels;
    QMap<QString, QCheckBox *> m_checks;
    QMap<QString, QComboBox *> m_liste;
    QComboBox *m_status = nullptr;
    QPushButton *m_upis = nullptr;
    QPushButton *m_odustani = nullptr;
};

} // namespace kovra::registry
