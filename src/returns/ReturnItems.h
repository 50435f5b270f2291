#pragma once
// The steps of the IOPPD fill that work on items and on the header's
// contribution: the items of one run (split per payment basis), the
// disabled-persons contribution and the progressive-tax items of basis 97.
// Each runs inside the caller's transaction and throws kovra::Error.

#include "IoppdFill.h"

#include <QDate>
#include <QString>

#include <optional>

namespace kovra::db { class Connection; }

namespace kovra::returns {

// The item table the fill works on: IOPPD itself, or the working copy of a
// header's items a refill builds before it writes only what differs.
inline const QString kTabelaStavki = QStringLiteral("IOPPD");
// `sql` with every reference to the table IOPPD made to `tabela`.
QString naStavke(const QString &sql, const QString &tabela);

// On the server, the statistics of `tabela` (IOPPD or the fill's copy)
// taken again inside the caller's transaction, after items were written:
// the statements after it are planned for the items it now holds.
void analizirajStavke(kovra::db::Connection &conn, const QString &tabela);

// The payment bases one run writes, with the share of the line each takes,
// into `tabela`. Returns the rows written on the bases other than 1.
// `osnovi` are the bases the run's lines give items on (osnoviObracuna, read
// on the same snapshot): a basis without lines writes nothing and is not
// read for.
int upisiStavkeObracuna(kovra::db::Connection &conn, qint32 zaglavlje, qint32 broj, const QString &godina,
                        const PravilaPopune &pravila, const QList<int> &osnovi,
                        const QString &tabela = kTabelaStavki);
// The bases a run would write items on (for the check before the fill, and
// the bases the fill writes). With `bezRadnika`, also how many of the run's
// lines with a gross name a worker the register lacks; with `placenih`, how
// many lines have a gross (the run's paid workers).
QList<int> osnoviObracuna(kovra::db::Connection &conn, qint32 broj, const QString &godina,
                          const PravilaPopune &pravila, int *bezRadnika = nullptr, int *placenih = nullptr);

// Disabled-persons employment contribution ("506") of the header: headcount,
// base, rate and amount. Returns the amount. When the rates have no "506"
// row under a real municipality it writes nothing and sets `upozorenje`;
// a rate below 0 writes nothing. `placeniObracuna`, when given, is how many
// of run `broj`'s lines have a gross, read on the same snapshot
// (osnoviObracuna): the headcount when the header has no other run.
kovra::Money NapuniInvalide(kovra::db::Connection &conn, qint32 zaglavlje, qint32 broj,
                            const kovra::Money &prosecanBruto, QString *upozorenje = nullptr,
                            std::optional<int> placeniObracuna = std::nullopt);
// Rate in percent and base of the contribution for a headcount in a month.
struct Invalidi { int stopa; kovra::Money osnovica; kovra::Money iznos; };
Invalidi obracunInvalida(int brojZaposlenih, const QString &godina, const QString &mesec,
                         const kovra::Money &prosecanBruto);

// The progressive tax of a worker's summed gross on the scaled bases: the
// scale the run line withholds by (calc::porezPoSkali); 0 before 2022.
kovra::Money porez97(const kovra::Money &bruto, int godina, const PravilaPopune &pravila);
// Builds or refreshes the basis-97 items of a header: one per worker (or the
// one worker `radnik`) whose scaled gross over the whole header (every run of
// the month and the items typed by hand) is above the lower limit. An item
// that exists is rewritten whichever run made it; a new one takes run
// `broj`'s period and number. A worker
// at or below it whose basis-97 item exists gets that item's tax and surtax
// zeroed. With `ponistiPorez` the processed workers' other scaled items lose
// their tax and surtax. With `sifraOsnova` the new items are written with
// basis 97's booking code (the fill gives every item its code). The items
// are those of `tabela` (see kTabelaStavki).
void PreracunajOsnovId97(kovra::db::Connection &conn, qint32 zaglavlje, qint32 broj, const QString &radnik,
                         bool ponistiPorez, const PravilaPopune &pravila, bool sifraOsnova = false,
                         const QString &tabela = kTabelaStavki);
// "Dodaj 97" and the filing hand-off: the header's basis-97 items deleted and
// built again for all workers (under the header's first run, else `broj`),
// the other scaled items' tax cleared, in one transaction.
void ObnoviOsnov97(kovra::db::Connection &conn, qint32 zaglavlje, qint32 broj, const PravilaPopune &pravila);

} // namespace kovra::returns
