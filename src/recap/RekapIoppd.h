#pragma once
// The four ways the recapitulation is built (by municipality or by unit,
// from the run lines or from the IOPPD return). Rekapitulacija.h chooses.

#include "Rekapitulacija.h"

namespace kovra::recap::detail {

RekapIshod rekapitulacijaIzObracuna(kovra::db::Connection &conn, const RekapObracun &obracun,
                                    const QString &godinaIsplate, const QString &mesecIsplate,
                                    const RekapOpcije &opcije);
RekapIshod rekapitulacijaIzIoppda(kovra::db::Connection &conn, const RekapObracun &obracun,
                                  const RekapOpcije &opcije);
RekapIshod rekapitulacijaRjIzObracuna(kovra::db::Connection &conn, const RekapObracun &obracun,
                                      const RekapOpcije &opcije);
RekapIshod rekapitulacijaRjIzIoppda(kovra::db::Connection &conn, const RekapObracun &obracun,
                                    const RekapOpcije &opcije);

} // namespace kovra::recap::detail
