#include "OtisakObracuna.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstdint>

namespace kovra::core {

namespace {

// An amount of ten-thousandths as Money::toPlainString writes it: the
// shortest exact decimals, '.' and a leading minus.
void dopisiIznos(QByteArray &red, std::int64_t r)
{
    int decimala = 4;
    while (decimala > 0 && r % 10 == 0) {
        r /= 10;
        --decimala;
    }
    char cifre[24];   // from the last
    int n = 0;
    unsigned long long a = r < 0 ? 0ULL - static_cast<unsigned long long>(r) : static_cast<unsigned long long>(r);
    do {
        cifre[n++] = char('0' + int(a % 10));
        a /= 10;
    } while (a != 0);
    while (n < decimala + 1)
        cifre[n++] = '0';
    if (r < 0)
        red += '-';
    for (int i = n - 1; i >= decimala; --i)
        red += cifre[i];
    if (decimala > 0) {
        red += '.';
        for (int i = decimala - 1; i >= 0; --i)
            red += cifre[i];
    }
}

// A value as its text in UTF-8 (Value::toString), null or empty as \x01.
// A run's lines are a million values: numbers go straight into the bytes.
void dopisi(QByteArray &red, const kovra::Value &v)
{
    switch (v.kind()) {
    case kovra::Value::Kind::Empty:
    case kovra::Value::Kind::Null:
        red += '\x01';
        return;
    case kovra::Value::Kind::Bool:
        red += v.toBool() ? QByteArrayView("True") : QByteArrayView("False");
        return;
    case kovra::Value::Kind::Int:
        red += QByteArray::number(v.toInt());
        return;
    case kovra::Value::Kind::Money:
        dopisiIznos(red, v.toMoney().raw());
        return;
    default:
        red += v.toString().toUtf8();
    }
}

// Every row as text but its field `izuzmi`, in no particular order.
void dodajRedove(QCryptographicHash &h, kovra::db::Connection &conn, const QString &upit, qint32 broj,
                 const QString &izuzmi)
{
    auto rs = conn.query(upit, {int(broj)});
    const int polja = rs->fieldCount();
    const int preskoci = izuzmi.isEmpty() ? -1 : rs->fieldIndex(izuzmi);
    QList<QByteArray> redovi;
    redovi.reserve(rs->recordCount());
    qsizetype duzina = 0;
    for (; !rs->eof(); rs->moveNext()) {
        QByteArray red;
        red.reserve(duzina + 64);
        for (int i = 0; i < polja; ++i) {
            if (i == preskoci)
                continue;
            dopisi(red, rs->value(i));
            red += '\x1f';
        }
        duzina = red.size();
        redovi.append(red);
    }
    std::sort(redovi.begin(), redovi.end());
    for (const QByteArray &r : std::as_const(redovi)) {
        h.addData(r);
        h.addData(QByteArrayView("\x1e"));
    }
}

bool imaOznake(kovra::db::Connection &conn, const char *kolona)
{
    return kovra::db::Catalog(conn).hasColumn(QStringLiteral("Obracun0"), QString::fromLatin1(kolona));
}

} // namespace

QString otisakStavki(kovra::db::Connection &conn, qint32 broj, bool iPovrat)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The recapitulation stores the net pay to the cent (ROUND, as it
    // does): that is no change of the lines.
    dodajRedove(h, conn,
                QStringLiteral("SELECT o.*, ROUND(o.Neto, 2) AS kovra_neto FROM Obracun o WHERE o.Broj = ?"), broj,
                QStringLiteral("Neto"));
    if (iPovrat && kovra::db::Catalog(conn).hasTable(QStringLiteral("IOPPD"))) {
        h.addData(QByteArrayView("\x1d"));
        // A refill numbers its rows anew: the row numbers are no part of what they say.
        dodajRedove(h, conn, QStringLiteral("SELECT * FROM IOPPD WHERE Broj = ?"), broj, QStringLiteral("StavkaID"));
    }
    return QString::fromLatin1(h.result().toHex());
}

void zapamtiOtisakIoppda(kovra::db::Connection &conn, qint32 broj)
{
    if (imaOznake(conn, "OtisakIoppd"))
    {
        // Written only when it changed: the header is read by the marks of
        // what the recapitulation reads (RekapOtisak.h).
        const QString o = otisakStavki(conn, broj);
        conn.execute(QStringLiteral("UPDATE Obracun0 SET OtisakIoppd = ? WHERE Broj = ? AND OtisakIoppd IS DISTINCT FROM ?"),
                     {o, int(broj), o});
    }
}

bool ioppdStarijiOdStavki(kovra::db::Connection &conn, qint32 broj)
{
    if (!imaOznake(conn, "OtisakIoppd"))
        return false;
    const kovra::Value v = conn.scalar(QStringLiteral("SELECT OtisakIoppd FROM Obracun0 WHERE Broj = ?"), {int(broj)});
    return !v.isNullOrEmpty() && v.toString() != otisakStavki(conn, broj);
}

QString porukaStarijegIoppda(qint32 broj)
{
    return QStringLiteral("Stavke obračuna %1 su mijenjane poslije popune obrasca IOPPD: rekapitulacija je uzeta iz "
                          "obrasca, koji je stariji od stavki, pa se od njih razlikuje. Popunite obrazac IOPPD "
                          "ponovo da bi rekapitulacija odgovarala stavkama.")
        .arg(broj);
}

void zapamtiOtisakVirmana(kovra::db::Connection &conn, qint32 broj)
{
    // Apart from the run's header, which the marks of the recapitulation
    // read: the orders' own making must not make its recapitulation stale.
    if (!kovra::db::Catalog(conn).hasTable(QStringLiteral("VirmanIzvor"))) {
        const auto *def = kovra::db::SchemaRegistry::global().table(QStringLiteral("VirmanIzvor"));
        if (!def)
            return;
        for (const QString &s : kovra::db::SchemaRegistry::createTableSql(*def, conn.kind()))
            conn.execute(s);
    }
    conn.execute(QStringLiteral("DELETE FROM VirmanIzvor"));
    conn.execute(QStringLiteral("INSERT INTO VirmanIzvor (Broj, Napravljeni, Otisak) VALUES (?, ?, ?)"),
                 {int(broj), QDateTime::currentDateTime(), otisakStavki(conn, broj, true)});
}

std::optional<IzvorVirmana> izvorVirmana(kovra::db::Connection &conn)
{
    if (!kovra::db::Catalog(conn).hasTable(QStringLiteral("VirmanIzvor")))
        return std::nullopt;
    auto rs = conn.query(QStringLiteral("SELECT v.Broj, h.Godina, h.Mesec, v.Napravljeni, h.Zakljucen, v.Otisak "
                                        "FROM VirmanIzvor v LEFT JOIN Obracun0 h ON h.Broj = v.Broj"));
    if (rs->eof())
        return std::nullopt;
    IzvorVirmana i;
    i.broj = qint32(rs->value(0).toInt());
    i.godina = rs->value(1).toString();
    i.mesec = rs->value(2).toString();
    i.napravljeni = rs->value(3).toDateTime();
    i.zakljucen = !rs->value(4).isNullOrEmpty() && rs->value(4).toBool();
    i.postoji = !rs->value(1).isNullOrEmpty();
    i.izmijenjen = !i.postoji || rs->value(5).toString() != otisakStavki(conn, i.broj, true);
    return i;
}

} // namespace kovra::core
