#pragma once
// The e-banking export of payment orders: the skeleton "pmtorderrq.tmpl"
// of the e-banking client, with its payment-order element copied once per
// marked order and filled from it, written as one XML file that the client
// imports. The skeleton is read without a document type declaration or
// entities of its own; the result is written by an XML writer, so every
// order's texts are escaped as XML requires.

#include "NalogVirmana.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kovra::payorders {

struct IshodIzvoza {
    QByteArray xml;       // the document; empty on failure
    int izvezeno = 0;     // orders written
    QString greska;       // why nothing could be written
};

// Every order whose payee or payer account fails the account check (empty,
// not 3-13-2, wrong control number), one line each naming the order, its
// payee, amount and what is wrong; empty when all can be sent.
QStringList naloziSaLosimRacunom(const QList<NalogVirmana> &nalozi);

// The largest skeleton taken: the client's own is a few kilobytes; one of
// megabytes would be copied once per order.
constexpr qint64 NajveciSablon = 256 * 1024;

// The skeleton filled with `nalozi` (all of them, in order; the caller
// chooses the marked ones). Refused, naming them, when any order's account
// fails the check: nothing is written then, nor for a skeleton larger than
// NajveciSablon. The root's first child is the pattern of one
// order; the filled copies take its place, everything else of the skeleton
// stays after them in its order. The payee is named whole (both lines of
// the form), the due date is the order's date (a run's orders: its payment
// date).
IshodIzvoza popuniSablon(const QByteArray &sablon, const QList<NalogVirmana> &nalozi);

// A written document read back: well-formed XML without a document type,
// whose root holds at least `naloga` elements. False with the reason.
bool proveriIzvoz(const QByteArray &xml, int naloga, QString *zasto);

// The skeleton's place: the program's folder.
QString putanjaSablona();
// The proposed file: the program's folder, "Nalozi " and the day as "dd.MM".
QString podrazumevanaPutanjaIzvoza(const QDate &danas);
// The file of the operator's answer, mapped as every path the program is
// given ("C:\x" lies under the data root): ".xml" added unless it already
// ends so.
QString putanjaIzvoza(const QString &odgovor);
// The payment order's urgency: "RTGS" for a payment to an account of bank
// 820 with model 18, or with payment code 300; empty: as the skeleton says.
QString hitnost(const NalogVirmana &n);

} // namespace kovra::payorders
