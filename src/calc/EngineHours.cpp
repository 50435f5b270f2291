// Hours to amounts, and seniority.

#include "Engine.h"
#include "Rounding.h"
#include "MonthToDate.h"

#include "platform/db/Connection.h"
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"

#include <QList>
#include <QPair>

namespace kovra::calc {

using kovra::Money;
using kovra::Value;
using kovra::db::Recordset;

namespace {

// A null, empty or non-numeric value throws with the column's name and is never taken as 0, so a
// line with a broken hours value gets no amounts at all.
double number(const Recordset &rs, const char *name)
{
    const Value v = rs.value(QString::fromLatin1(name));
    if (v.isNullOrEmpty() || !v.isNumeric())
        throw kovra::Error(kovra::ErrNo::TypeMismatch,
                           QStringLiteral("Kolona %1 nema broj").arg(QLatin1String(name)));
    return v.toDouble();
}

Money amount(const Recordset &rs, const char *name)
{
    return requiredAmount(rs.value(QString::fromLatin1(name)), QString::fromLatin1(name));
}

// The line's hours: columns ending in "Sati" (exact case).
float zbirSatiKolona(const Recordset &rs)
{
    // RedovanRadSati is counted here, but SatiPrekovremeni is not, because the name must end in
    // "Sati". Each partial sum passes through Money, which keeps binary fractions from piling up
    // in the float.
    float total = 0;
    for (int i = 0; i < rs.fieldCount(); ++i)
        if (rs.fieldInfo(i).name.endsWith(QLatin1String("Sati"), Qt::CaseSensitive))
            total = float((Money::fromDouble(double(total)) + uIznos(rs.value(i))).toDouble());
    return total;
}

} // namespace

float Engine::UkupnoSati(const Recordset &rs) const
{
    // A set that stands on no line shows 0 hours instead of failing on the read.
    if (rs.bof() || rs.eof())
        return 0;
    float total = zbirSatiKolona(rs);
    // Without the newer hours columns, complex work and duty hours count too.
    if (!m_options.bMav)
        for (const char *kolona : {"SatiSlozeniRad", "SatiDezurstvo"})
            if (rs.hasField(QString::fromLatin1(kolona)))
                total += float(uIznos(rs.value(QString::fromLatin1(kolona))).toDouble());
    return total;
}

// Header and earlier payouts are read outside the try, so their errors reach the caller; from the
// fund on, a failure is logged and gives 0. The amounts must be on the line before
// ObracunajRadnika works out tax and net from them.
float Engine::PreracunajSate(Recordset *rs, Recordset *vs)
{
    if (!rs)
        return 0;
    // The run's hot-meal amount for a full month; a failure here is the caller's.
    Money meal = Money::fromRaw(63'0000);
    // What the month's earlier payouts carried of it.
    Money mealEarlier;
    // Without a connection the meal stays at 63.00 and the earlier meal at zero; a run with no
    // header row keeps the 63.00 too.
    if (auto *c = connection()) {
        const Value broj = rs->value(QStringLiteral("Broj"));
        auto header = c->query(QStringLiteral("SELECT TopliObrok FROM Obracun0 WHERE Broj = ?"), {broj});
        if (!header->eof())
            meal = header->value(0).toMoney();
        const QString radnik = rs->value(QStringLiteral("Radnik")).toString();
        mealEarlier = isplacenoUMesecu(*c, qint32(broj.toInt()), radnik).value(radnik).obrok;
    }

    try {
        // The fund is made a whole number before the test, so 0.4 counts as no fund.
        const long long fond = roundHalfEven(number(*rs, "Fond"));
        // This exit keeps the zero out of basePay, which divides by the fund. Only the regular
        // hours are reset; the other columns keep what they held and the line is not computed.
        if (fond == 0) {
            rs->setValue(QStringLiteral("RedovanRadSati"), Value(0));
            rs->update();
            if (m_statusPanel)
                m_statusPanel(QStringLiteral("Sati se ne mogu unositi ako je mesecni fond 0"));
            return 0;
        }
        const Money osnovica = amount(*rs, "Osnovica");
        // One column stands for the whole newer set; the writes that depend on it are skipped when
        // it is absent. It is tested apart from the bMav option.
        const bool newer = rs->hasField(QStringLiteral("RadOdKuce"));

        float total = zbirSatiKolona(*rs);

        // Computed first, written only when everything has been computed.
        QList<QPair<QString, Value>> out;
        auto put = [&](const char *name, const Value &v) { out.append({QString::fromLatin1(name), v}); };
        // ((hours ÷ fund) × base) kept to four decimals, on the exact quotient.
        auto basePay = [&](const char *hoursColumn) {
            // Multiplying before dividing keeps the cents: 80 hours of a fund of 176 on a base of
            // 100,000 give 45,454.5455, while a quotient first cut to 0.4545 would give 45,450.
            return mulDivRound(osnovica, Money::fromDouble(number(*rs, hoursColumn)), Money::fromUnits(fond), 4);
        };
        // A further factor of an amount, again kept to four decimals.
        auto times = [](Money a, std::int64_t num, std::int64_t den) { return mulDivRound(a, num, den, 4); };
        auto pct = [&](Money a, int p) { return times(a, p, 100); };

        put("RedovanRad", basePay("RedovanRadSati").round2());
        if (newer)
            put("IsplacenaPreraspodela", basePay("IsplacenaPreraspodelaSati").round2());
        put("Godisnji", basePay("GodisnjiSati").round2());
        if (newer)
            put("SluzbeniPut", basePay("SluzbeniPutSati").round2());
        put("Praznik", basePay("PraznikSati").round2());
        put("Placeno", basePay("PlacenoSati").round2());
        if (newer) {
            put("ProduzeniRad", basePay("ProduzeniRadSati").round2());
            // The factor works on the four-decimal amount and the cents are rounded last, so one
            // hour column is not rounded to cents twice.
            put("Placeno70", times(basePay("Placeno70Sati"), 7, 10).round2());
            put("RadOdKuce", basePay("RadOdKuceSati").round2());
            put("VanrednoOdsustvo", basePay("VanrednoOdsustvoSati").round2());
            put("Suspenzija", times(basePay("SuspenzijaSati"), 33, 100).round2());
        }

        // Sick pay: the net of the hours' gross at the sick-pay percentage, back to gross.
        const Conversions conv = konverzije();
        // The percentage is taken of the net, not of the gross, hence the way there and back. Zero
        // hours pass through as zero, since both conversions return 0 for 0.
        auto sickPay = [&](const char *hoursColumn, int percent) {
            const Money gross = basePay(hoursColumn).round2();
            const Money net = conv.NetoIzBruta(gross);
            const Money reduced = pctRound(net, Money::fromUnits(percent));
            return conv.BrutoIzNeta(reduced);
        };
        put("BolovanjeDo60", sickPay("BolovanjeDo60Sati", m_options.iProcBolDo60));
        put("BolovanjeOd60", sickPay("BolovanjeOd60Sati", m_options.iProcBolOd60));
        // The same round trip without a percentage: the gross returned is the one that carries the
        // full net of the hours.
        put("Porodilje", conv.BrutoIzNeta(conv.NetoIzBruta(basePay("PorodiljeSati").round2())));

        // Only the supplement is written, not the pay for the hours: 8 hours of 176 on a base of
        // 100,000 give 4,545.4545, and at 26 percent 1,181.82.
        const Money praznik = pct(basePay("SatiRadPraznik"), m_options.iProcPraznik).round2();
        const Money nocu = pct(basePay("SatiRadNocu"), m_options.iProcRadNocu).round2();
        const Money dezurstvo = pct(basePay("SatiDezurstvo"), m_options.iProcDezurstvo).round2();
        const Money prekovremeni = pct(basePay("SatiPrekovremeni"), m_options.iProcPrekovr).round2();
        put("DodatakPraznik", praznik);
        put("DodatakRadNocu", nocu);
        put("DodatakDezurstvo", dezurstvo);
        put("DodatakPrekovremeni", prekovremeni);
        Money slozeni;
        if (m_options.bMav) {
            slozeni = pct(basePay("SatiSlozeniRad"), m_options.iProcSlozeni).round2();
        } else {
            slozeni = pct(basePay("SatiSlozeniRad"), m_options.iProcDezurstvo).round2();
            // These two names begin with "Sati", so zbirSatiKolona passed them over; adding them
            // here keeps the total equal to what UkupnoSati shows.
            total += float(number(*rs, "SatiSlozeniRad"));
            total += float(number(*rs, "SatiDezurstvo"));
        }
        put("SlozeniRad", slozeni);

        // Complex work joins the sum only where the newer columns exist; elsewhere it stands in
        // SlozeniRad alone.
        Money dodaci = praznik + nocu + prekovremeni + dezurstvo;
        if (newer)
            dodaci += slozeni;
        put("Dodaci", dodaci);
        if (newer)
            put("SatiSvi", Value(double(total)));

        // Has to follow the additions to the total above, because the meal is worked out from the
        // final hours.
        put("BrutoTopliObrok", topliObrokZaSate(meal, double(total), double(fond), mealEarlier));

        for (const auto &w : out)
            rs->setValue(w.first, w.second);
        // Saved before the line is computed, so the amounts stay stored even if ObracunajRadnika
        // fails.
        rs->update();
        ObracunajRadnika(rs, true, vs);
        UskladiUgovoreniNeto(*rs, vs);
        return total;
    } catch (const std::exception &e) {
        // A 0 comes back for a zero fund as well; only this log entry marks a failure.
        logFailure("PreracunajSate", e);
        return 0;
    }
}

Money Engine::osnovaStaza(Money osnovica, Money bruto, Money redovanRad) const
{
    if (m_options.bMav)
        return osnovica.isZero() ? bruto : osnovica;
    return redovanRad;
}

// Works on values alone and writes nothing. A zero fund returns before the dates are looked at, so
// such a line gets zeros even with an invalid date.
StazLinije Engine::stazLinije(Money osnova, const Value &fond, const Value &stazObracunaj, qint16 stazGod,
                              qint16 stazMes, const QDate &od, const QDate &do_) const
{
    if (fond.isNullOrEmpty() || !fond.isNumeric())
        throw kovra::Error(kovra::ErrNo::TypeMismatch, QStringLiteral("Kolona Fond nema broj"));
    StazLinije s;
    if (fond.toDouble() == 0.0)
        return s;
    if (!od.isValid() || !do_.isValid())
        throw kovra::Error(kovra::ErrNo::TypeMismatch, QStringLiteral("Neispravan datum za obračun staža"));
    // Whole calendar months, days ignored: 5 years and 3 months of earlier service plus March 2020
    // to June 2024 is 63 + 51 = 114 months.
    const long months = long(stazGod) * 12 + stazMes + (long(do_.year()) * 12 + do_.month())
                        - (long(od.year()) * 12 + od.month());
    // The 16-bit range is tested before negatives are turned into 0, so a wildly wrong date is an
    // error and not silently no seniority.
    if (months < -32768 || months > 32767)
        throw kovra::Error(kovra::ErrNo::Overflow, QStringLiteral("Overflow"));
    // A start after the run's month (an employment date in the future, or
    // none on a run of an earlier month) earns no seniority, never a
    // negative one.
    const long counted = months < 0 ? 0 : months;
    // The rounding of the years moves the percentage: 114 months are 9.5 years with one decimal,
    // but 10 with none.
    const int decimals = qBound(0, m_options.iZaokruzenje, 3);
    s.godina = mulDivRound(Money::fromUnits(counted), 1, 12, decimals);

    // Half a percent a year up to 10 years, 0.75 up to 20 and 1 beyond. The fixed parts 5 and 12.5
    // are what the lower steps add up to, so the scale has no jump: 25 years give 17.5.
    const Money ten = Money::fromUnits(10), twenty = Money::fromUnits(20);
    if (s.godina <= ten)
        s.procenat = s.godina * Money::fromRaw(5000);
    else if (s.godina <= twenty)
        s.procenat = Money::fromUnits(5) + (s.godina - ten) * Money::fromRaw(7500);
    else
        s.procenat = Money::fromRaw(12'5000) + (s.godina - twenty);
    s.procenat = s.procenat.round2();

    // Both switches must allow the amount, and an empty one on the line counts as allowing it.
    // Years and percentage are filled in either way.
    Money staz = m_options.bStazObracunaj ? perHundredRound(s.procenat, osnova) : Money();
    if (!stazObracunaj.isNullOrEmpty() && !stazObracunaj.toBool())
        staz = Money();
    s.iznos = staz.round2();
    return s;
}

void Engine::ObracunajStaz(Recordset &rs, const QDate &od, const QDate &do_)
{
    // Only the columns the base needs are read, Bruto just when Osnovica is 0, so a bad value in
    // an unused column raises no error.
    Money osnovica, bruto, redovanRad;
    if (m_options.bMav) {
        osnovica = amount(rs, "Osnovica");
        if (osnovica.isZero())
            bruto = amount(rs, "Bruto");
    } else {
        redovanRad = amount(rs, "RedovanRad");
    }
    const Value fond = rs.value(QStringLiteral("Fond"));
    // The switch is read only where the fund is not 0, as the line is.
    const StazLinije s =
        stazLinije(osnovaStaza(osnovica, bruto, redovanRad), fond,
                   !fond.isNullOrEmpty() && fond.isNumeric() && fond.toDouble() != 0.0
                       ? rs.value(QStringLiteral("StazObracunaj"))
                       : Value(),
                   StazGodRadnika, StazMesRadnika, od, do_);

    // Writing and saving step over their own failures.
    auto write = [&](const char *name, Money v) {
        // Each column has its own try, so one that cannot be written does not hold back the
        // others.
        try {
            rs.setValue(QString::fromLatin1(name), Value(v));
        } catch (...) {
        }
    };
    write("StazProcenat", s.procenat);
    write("StazIznos", s.iznos);
    write("StazGodina", s.godina);
    try {
        rs.update();
    } catch (...) {
    }
}

} // namespace kovra::calc
