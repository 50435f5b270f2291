#include "IzvozNaloga.h"

#include "ZiroRacun.h"

#include "core/Startup.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <memory>
#include <utility>
#include <vector>

namespace kovra::payorders {

namespace {

// The skeleton as a tree: only what it may hold besides a DTD.
struct Cvor {
    enum class Vrsta { Element, Tekst, CData, Komentar, Instrukcija };
    Vrsta vrsta = Vrsta::Element;
    QString ime;                    // element: qualified name; instruction: target
    QXmlStreamAttributes atributi;  // namespace declarations included
    QString tekst;                  // text, comment, instruction data
    std::vector<std::unique_ptr<Cvor>> deca;

    Cvor() = default;
    Cvor(const Cvor &) = delete;
    Cvor &operator=(const Cvor &) = delete;
    // A chain of nested elements is taken apart one node at a time, so no
    // depth of the tree can exhaust the stack.
    ~Cvor()
    {
        std::vector<std::unique_ptr<Cvor>> ostatak = std::move(deca);
        while (!ostatak.empty()) {
            std::unique_ptr<Cvor> c = std::move(ostatak.back());
            ostatak.pop_back();
            for (auto &d : c->deca)
                ostatak.push_back(std::move(d));
            c->deca.clear();
        }
    }

    // The copy walks the tree with a list of nodes still to copy, never by
    // recursion, for the same reason.
    std::unique_ptr<Cvor> kopija() const
    {
        auto koren = std::make_unique<Cvor>();
        std::vector<std::pair<const Cvor *, Cvor *>> zaKopiranje{{this, koren.get()}};
        while (!zaKopiranje.empty()) {
            const auto [izvor, cilj] = zaKopiranje.back();
            zaKopiranje.pop_back();
            cilj->vrsta = izvor->vrsta;
            cilj->ime = izvor->ime;
            cilj->atributi = izvor->atributi;
            cilj->tekst = izvor->tekst;
            cilj->deca.reserve(izvor->deca.size());
            for (const auto &d : izvor->deca) {
                cilj->deca.push_back(std::make_unique<Cvor>());
                zaKopiranje.emplace_back(d.get(), cilj->deca.back().get());
            }
        }
        return koren;
    }
    // The text of a node: an element's content becomes this one text.
    void postaviTekst(const QString &t)
    {
        if (vrsta == Vrsta::Element) {
            deca.clear();
            auto c = std::make_unique<Cvor>();
            c->vrsta = Vrsta::Tekst;
            c->tekst = t;
            deca.push_back(std::move(c));
        } else {
            tekst = t;
        }
    }
};

struct Dokument {
    QList<QPair<QString, QString>> prolog;   // instructions and comments before the root (kind, text)
    bool imaDeklaraciju = false;
    QString verzija, kodiranje, samostalan;
    std::unique_ptr<Cvor> koren;
};

bool samoRazmak(QStringView s)
{
    for (QChar c : s)
        if (!c.isSpace())
            return false;
    return true;
}

// Far deeper than any e-banking skeleton. The tree is walked without
// recursion, but the written file is indented, so each order grows with the
// square of the depth: 128 levels keep an order's copy near 33 KB.
constexpr size_t MaxDubina = 128;

bool citaj(const QByteArray &ulaz, Dokument &d, QString *greska)
{
    QXmlStreamReader r(ulaz);
    r.setNamespaceProcessing(false);
    std::vector<Cvor *> put;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartDocument:
            d.imaDeklaraciju = !r.documentVersion().isEmpty();
            d.verzija = r.documentVersion().toString();
            d.kodiranje = r.documentEncoding().toString();
            d.samostalan = r.isStandaloneDocument() ? QStringLiteral("yes") : QString();
            break;
        case QXmlStreamReader::DTD:
            *greska = QStringLiteral("Šablon sadrži definiciju tipa dokumenta (DTD), koja nije dozvoljena.");
            return false;
        case QXmlStreamReader::EntityReference:
            *greska = QStringLiteral("Šablon sadrži entitet koji nije deo XML-a.");
            return false;
        case QXmlStreamReader::StartElement: {
            if (put.size() >= MaxDubina) {
                *greska = QStringLiteral("Šablon ima više od %1 ugnježdenih nivoa elemenata.").arg(MaxDubina);
                return false;
            }
            auto c = std::make_unique<Cvor>();
            c->ime = r.qualifiedName().toString();
            c->atributi = r.attributes();
            for (const auto &ns : r.namespaceDeclarations())
                c->atributi.append(ns.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                         : QStringLiteral("xmlns:") + ns.prefix().toString(),
                                   ns.namespaceUri().toString());
            Cvor *p = c.get();
            if (put.empty()) {
                d.koren = std::move(c);
            } else {
                put.back()->deca.push_back(std::move(c));
            }
            put.push_back(p);
            break;
        }
        case QXmlStreamReader::EndElement:
            put.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!put.empty() && !samoRazmak(r.text())) {
                auto c = std::make_unique<Cvor>();
                c->vrsta = r.isCDATA() ? Cvor::Vrsta::CData : Cvor::Vrsta::Tekst;
                c->tekst = r.text().toString();
                put.back()->deca.push_back(std::move(c));
            }
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction: {
            const bool komentar = r.tokenType() == QXmlStreamReader::Comment;
            if (put.empty()) {
                d.prolog << qMakePair(komentar ? QString() : r.processingInstructionTarget().toString(),
                                      komentar ? r.text().toString() : r.processingInstructionData().toString());
            } else {
                auto c = std::make_unique<Cvor>();
                c->vrsta = komentar ? Cvor::Vrsta::Komentar : Cvor::Vrsta::Instrukcija;
                c->ime = komentar ? QString() : r.processingInstructionTarget().toString();
                c->tekst = komentar ? r.text().toString() : r.processingInstructionData().toString();
                put.back()->deca.push_back(std::move(c));
            }
            break;
        }
        default:
            break;
        }
    }
    if (r.hasError()) {
        *greska = QStringLiteral("Šablon nije ispravan XML (red %1, kolona %2): %3")
                      .arg(r.lineNumber())
                      .arg(r.columnNumber())
                      .arg(r.errorString());
        return false;
    }
    if (!d.koren) {
        *greska = QStringLiteral("Šablon nema korenski element.");
        return false;
    }
    return true;
}

void pisiList(QXmlStreamWriter &w, const Cvor &c)
{
    switch (c.vrsta) {
    case Cvor::Vrsta::Element:
        break;
    case Cvor::Vrsta::Tekst:
        w.writeCharacters(c.tekst);
        break;
    case Cvor::Vrsta::CData:
        w.writeCDATA(c.tekst);
        break;
    case Cvor::Vrsta::Komentar:
        w.writeComment(c.tekst);
        break;
    case Cvor::Vrsta::Instrukcija:
        w.writeProcessingInstruction(c.ime, c.tekst);
        break;
    }
}

// Written in document order with a list of the open elements and the next
// child of each, never by recursion.
void pisiCvor(QXmlStreamWriter &w, const Cvor &koren)
{
    if (koren.vrsta != Cvor::Vrsta::Element) {
        pisiList(w, koren);
        return;
    }
    std::vector<std::pair<const Cvor *, size_t>> otvoreni;
    w.writeStartElement(koren.ime);
    w.writeAttributes(koren.atributi);
    otvoreni.emplace_back(&koren, 0);
    while (!otvoreni.empty()) {
        auto &[c, sledece] = otvoreni.back();
        if (sledece == c->deca.size()) {
            w.writeEndElement();
            otvoreni.pop_back();
            continue;
        }
        const Cvor &d = *c->deca[sledece++];
        if (d.vrsta == Cvor::Vrsta::Element) {
            w.writeStartElement(d.ime);
            w.writeAttributes(d.atributi);
            otvoreni.emplace_back(&d, 0);   // may move the list: c is not used after this
        } else {
            pisiList(w, d);
        }
    }
}

// Sets the first or second child element of an element; false when it
// lacks it. Comments and instructions between them are no children here.
bool postaviDete(Cvor &c, size_t i, const QString &t)
{
    for (const auto &d : c.deca) {
        if (d->vrsta != Cvor::Vrsta::Element)
            continue;
        if (i == 0) {
            d->postaviTekst(t);
            return true;
        }
        --i;
    }
    return false;
}

// A checked account in the long form the client reads, "3-13-2": only the
// leading zeros the short form leaves out are written back.
QString racun(const QString &r)
{
    const QString c = cifreRacuna(r);
    return c.isEmpty() ? r.trimmed() : c.left(3) + QLatin1Char('-') + c.mid(3, 13) + QLatin1Char('-') + c.right(2);
}

// Why an account cannot go to the bank; empty when it can.
QString greskaRacuna(const QString &r)
{
    const QString t = r.trimmed();
    if (t.isEmpty())
        return QStringLiteral("nije upisan");
    if (cifreRacuna(t).isEmpty())
        return QStringLiteral("\"%1\" nije u obliku 3-13-2 (banka-račun-kontrolni broj)").arg(t);
    if (!ispravanRacun(t))
        return QStringLiteral("\"%1\" ima pogrešan kontrolni broj").arg(t);
    return {};
}

// The payee's whole name: the form holds it on two lines of 35 characters,
// cut between words.
QString nazivPrimaoca(const NalogVirmana &n)
{
    const QString prvi = n.naz1.trimmed(), drugi = n.naz2.trimmed();
    return drugi.isEmpty() ? prvi : prvi + QLatin1Char(' ') + drugi;
}

bool popuni(Cvor &nalog, const NalogVirmana &n, QString *greska)
{
    for (const auto &dete : nalog.deca) {
        Cvor &c = *dete;
        if (c.vrsta != Cvor::Vrsta::Element)
            continue;
        const QString &e = c.ime;
        bool ok = true;
        if (e == QLatin1String("companyinfo"))
            ok = postaviDete(c, 0, n.vfirma) && postaviDete(c, 1, n.sediste);
        else if (e == QLatin1String("accountinfo"))
            ok = postaviDete(c, 0, racun(n.zr));
        else if (e == QLatin1String("payeecompanyinfo"))
            ok = postaviDete(c, 0, nazivPrimaoca(n)) && postaviDete(c, 1, n.mest1);
        else if (e == QLatin1String("payeeaccountinfo"))
            ok = postaviDete(c, 0, racun(n.ziro));
        else if (e == QLatin1String("dtdue"))
            c.postaviTekst((n.datUp.isValid() ? n.datUp.toString(QStringLiteral("yyyy-MM-dd")) : QString()) +
                           QStringLiteral("T00:00:00"));
        else if (e == QLatin1String("trnamt"))
            c.postaviTekst(n.iznos.format(QStringLiteral("0.00")));
        else if (e == QLatin1String("trntype"))
            c.postaviTekst(QStringLiteral("ibank.payment.pp3"));
        else if (e == QLatin1String("purpose"))
            c.postaviTekst(n.opis1 + QLatin1Char(' ') + n.opis2 + QLatin1Char(' ') + n.opis3);
        else if (e == QLatin1String("purposecode"))
            c.postaviTekst(n.sifra1);
        else if (e == QLatin1String("curdef"))
            c.postaviTekst(QStringLiteral("EUR"));
        else if (e == QLatin1String("refmodel"))
            c.postaviTekst(n.sifra21);
        else if (e == QLatin1String("refnumber"))
            c.postaviTekst(n.sifra22);
        else if (e == QLatin1String("payeerefmodel"))
            c.postaviTekst(n.sPoziv1);
        else if (e == QLatin1String("payeerefnumber"))
            c.postaviTekst(n.sPoziv2);
        else if (e == QLatin1String("urgency")) {
            const QString h = hitnost(n);
            if (!h.isEmpty())
                c.postaviTekst(h);
        }
        if (!ok) {
            *greska = QStringLiteral("Element %1 šablona nema potrebne podelemente.").arg(e);
            return false;
        }
    }
    return true;
}

} // namespace

QString hitnost(const NalogVirmana &n)
{
    const bool rtgs = (n.ziro.trimmed().startsWith(QLatin1String("820-")) && n.sPoziv1.trimmed() == QLatin1String("18")) ||
                      n.sifra1.trimmed() == QLatin1String("300");
    return rtgs ? QStringLiteral("RTGS") : QString();
}

QStringList naloziSaLosimRacunom(const QList<NalogVirmana> &nalozi)
{
    QStringList out;
    for (const NalogVirmana &n : nalozi) {
        QStringList zasto;
        if (const QString g = greskaRacuna(n.ziro); !g.isEmpty())
            zasto << QStringLiteral("račun primaoca ") + g;
        if (const QString g = greskaRacuna(n.zr); !g.isEmpty())
            zasto << QStringLiteral("račun platioca ") + g;
        if (!zasto.isEmpty())
            out << QStringLiteral("Nalog %1 (%2, %3): %4")
                       .arg(n.id)
                       .arg(n.naz1.trimmed(), n.iznos.formatLocale(2, true), zasto.join(QStringLiteral("; ")));
    }
    return out;
}

IshodIzvoza popuniSablon(const QByteArray &sablon, const QList<NalogVirmana> &nalozi)
{
    IshodIzvoza ishod;
    if (sablon.size() > NajveciSablon) {
        ishod.greska = QStringLiteral("Šablon je veći od dozvoljenih %1 KB: to nije šablon naloga klijenta za elektronsko "
                                      "bankarstvo.")
                           .arg(NajveciSablon / 1024);
        return ishod;
    }
    Dokument d;
    if (!citaj(sablon, d, &ishod.greska))
        return ishod;
    Cvor &koren = *d.koren;
    if (koren.deca.empty() || koren.deca.front()->vrsta != Cvor::Vrsta::Element) {
        ishod.greska = QStringLiteral("Šablon nema element naloga kao prvi element u korenu.");
        return ishod;
    }
    // The bank takes an order only with accounts that pass the check, and a
    // wrong account must never leave looking like a right one.
    if (const QStringList losi = naloziSaLosimRacunom(nalozi); !losi.isEmpty()) {
        ishod.greska = QStringLiteral("Računi sledećih naloga nisu ispravni (3 + 13 + 2 cifre, kontrolni broj):\n") +
                       losi.join(QLatin1Char('\n')) +
                       QStringLiteral("\n\nIspravite račun u nalogu; račun banke za neto zarade upišite u šifarnik "
                                      "banaka (Maticni podaci → Banke, kolona ZiroRacun) i ponovo napravite virmane.");
        return ishod;
    }
    // The orders take the pattern's place: the skeleton's other nodes of
    // the root stay after them, in the skeleton's order.
    std::unique_ptr<Cvor> uzorak = std::move(koren.deca.front());
    koren.deca.erase(koren.deca.begin());
    std::vector<std::unique_ptr<Cvor>> deca;
    deca.reserve(size_t(nalozi.size()) + koren.deca.size());
    for (const NalogVirmana &n : nalozi) {
        auto c = uzorak->kopija();
        if (!popuni(*c, n, &ishod.greska))
            return ishod;
        deca.push_back(std::move(c));
        ++ishod.izvezeno;
    }
    for (auto &d : koren.deca)
        deca.push_back(std::move(d));
    koren.deca = std::move(deca);

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument(d.verzija.isEmpty() ? QStringLiteral("1.0") : d.verzija);
    for (const auto &[cilj, tekst] : d.prolog) {
        if (cilj.isEmpty())
            w.writeComment(tekst);
        else
            w.writeProcessingInstruction(cilj, tekst);
    }
    pisiCvor(w, koren);
    w.writeEndDocument();
    if (w.hasError()) {
        ishod.greska = QStringLiteral("Dokument naloga nije mogao biti sastavljen.");
        ishod.izvezeno = 0;
        return ishod;
    }
    QString zasto;
    if (!proveriIzvoz(out, ishod.izvezeno, &zasto)) {
        ishod.greska = QStringLiteral("Dokument naloga nije ispravan: ") + zasto;
        ishod.izvezeno = 0;
        return ishod;
    }
    ishod.xml = out;
    return ishod;
}

bool proveriIzvoz(const QByteArray &xml, int naloga, QString *zasto)
{
    QXmlStreamReader r(xml);
    int dubina = 0, deceKorena = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            *zasto = QStringLiteral("sadrži definiciju tipa dokumenta");
            return false;
        case QXmlStreamReader::StartElement:
            if (++dubina == 2)
                ++deceKorena;
            break;
        case QXmlStreamReader::EndElement:
            --dubina;
            break;
        default:
            break;
        }
    }
    if (r.hasError()) {
        *zasto = QStringLiteral("red %1, kolona %2: %3").arg(r.lineNumber()).arg(r.columnNumber()).arg(r.errorString());
        return false;
    }
    // The skeleton's other children of the root stay beside the orders.
    if (deceKorena < naloga) {
        *zasto = QStringLiteral("u dokumentu je %1 naloga umesto %2").arg(deceKorena).arg(naloga);
        return false;
    }
    return true;
}

QString putanjaSablona()
{
    return QDir(kovra::paths::programFolder()).filePath(QStringLiteral("pmtorderrq.tmpl"));
}

QString podrazumevanaPutanjaIzvoza(const QDate &danas)
{
    // In the data folder: the program's own folder is not the clerk's, nor always writable.
    return QDir(kovra::core::folderZaSnimanje()).filePath(QStringLiteral("Nalozi ") + danas.toString(QStringLiteral("dd.MM")));
}

QString putanjaIzvoza(const QString &odgovor)
{
    // Typed as on the program's other path boxes: "C:\Nalozi\x" is a path
    // of this system, never a file of that literal name.
    const QString p = kovra::paths::mapPath(odgovor.trimmed());
    if (p.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return p;
    return p + QStringLiteral(".xml");
}

} // namespace kovra::payorders
