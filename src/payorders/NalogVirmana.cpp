/*
 * Maps the current row of a recordset to a NalogVirmana by column name. The small readers build on
 * one lookup that turns a missing column into a null value; null and empty values then become an
 * empty text or an invalid date.
 */
#include "NalogVirmana.h"

#include "platform/db/Recordset.h"
#include "platform/types/Amounts.h"

namespace kovra::payorders {

NalogVirmana procitajNalog(const kovra::db::Recordset &rs)
{
    auto v = [&](const char *k) -> kovra::Value {
        const QString f = QString::fromLatin1(k);
        return rs.hasField(f) ? rs.value(f) : kovra::Value::null();
    };
    auto t = [&](const char *k) {
        const kovra::Value x = v(k);
        return x.isNullOrEmpty() ? QString() : x.toString();
    };
    auto d = [&](const char *k) {
        const kovra::Value x = v(k);
        return x.isNullOrEmpty() ? QDate() : x.toDate();
    };
    NalogVirmana n;
    // The id and the mark are tested before they are converted, so a row lacking them gives id 0
    // and an unmarked order, which stampajNaEpson passes over.
    n.id = v("ID").isNullOrEmpty() ? 0 : v("ID").toInt();
    n.ok = !v("ok").isNullOrEmpty() && v("ok").toBool();
    n.vfirma = t("vfirma");
    n.vFirma1 = t("vFirma1");
    n.sediste = t("sediste");
    n.zr = t("zr");
    n.mesto = t("mesto");
    n.sifra21 = t("sifra21");
    n.sifra22 = t("sifra22");
    n.opis1 = t("opis1");
    n.opis2 = t("opis2");
    n.opis3 = t("opis3");
    n.iznos = amountOrZero(v("Iznos"));
    n.sifra1 = t("Sifra1");
    n.ziro = t("Ziro");
    n.naz1 = t("Naz1");
    n.naz2 = t("Naz2");
    n.mest1 = t("mest1");
    n.sPoziv1 = t("s_poziv1");
    n.sPoziv2 = t("s_poziv2");
    n.datUp = d("dat_up");
    n.datValuta = d("DatValuta");
    return n;
}

} // namespace kovra::payorders
