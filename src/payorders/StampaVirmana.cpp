/*
 * Turns the stored print options into page settings for a report window, and separately builds and
 * paints an adding-machine tape. The option readers turn saved text into a paper position or form
 * kind, which then picks the report name and the page geometry. The tape is made in two steps: one
 * function produces plain lines with a bold flag, the other paints them on any paged device.
 */
#include "StampaVirmana.h"

#include "core/DbUtil.h"
#include "reports/FrmIzvestaji.h"

#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

namespace kovra::payorders {

int procitajVelicinu(const QString &sacuvano)
{
    bool ok = false;
    const int n = sacuvano.trimmed().toInt(&ok);
    // A failed parse and a number outside 0 to 3 both give 0, so "True" and "7" read as form size.
    return ok && n >= 0 && n <= 3 ? n : 0;
}

QString sacuvajVelicinu(int velicina)
{
    return QString::number(velicina >= 0 && velicina <= 3 ? velicina : 0);
}

std::optional<bool> procitajPapir(const QString &sacuvano)
{
    const QString t = sacuvano.trimmed();
    if (t == QLatin1String("1") || t == QLatin1String("-1") || t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t == QLatin1String("0") || t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QString izvestajVirmana(bool pojedinacni, int velicina)
{
    if (pojedinacni)
        return QStringLiteral("Virmani");
    return velicina == VelicinaLaser2 ? QStringLiteral("VirmaniLaser") : QStringLiteral("Virmani1");
}

QString marginaMm(double mm)
{
    return kovra::core::BrojSQL(kovra::Money::fromDouble(mm)) + QStringLiteral("mm");
}

void podesiStranu(kovra::reports::FrmIzvestaji &w, int velicina, double levaMm, double vrhMm)
{
    if (velicina == VelicinaLaserA4) {
        w.setPaperSize(PapirA4);   // A4 is 210 mm wide: a page of eight inches would not be A4
    } else if (velicina != VelicinaLaser2) {
        // Two-a-sheet laser skips both branches and keeps the window's own paper and width.
        w.setPaperSize(256);
        w.setPageWidth(11520);
    }
    w.setMarginLeft(marginaMm(levaMm));
    w.setMarginTop(marginaMm(vrhMm));
    // The margins are read back from the window because the heights below need them as numbers,
    // not as "mm" text; they must be set first.
    const double t0 = w.MarginTop().toDouble();
    const double a = t0 < 60 ? 0 : 55;
    if (velicina == VelicinaObrasca || velicina == VelicinaTabulir) {
        w.setMarginBottom(567);
        const double t = w.MarginTop().toDouble();
        const double b = w.MarginBottom().toDouble();
        if (velicina == VelicinaObrasca) {
            w.setDetalj(5760 - (t + b) - 15);
            w.setPageHeight(5760);
        } else {
            // With top and bottom both 567, a is 55: the detail is 5760 + 55 - 378 - 5 = 5432,
            // each of the three orders bearing a third of the margins.
            w.setDetalj(5760 + a - (t + b) / 3 - 5);
            w.setPageHeight(17280 + 3 * (t + b) + a);
        }
    }
}

QList<RedTrake> trakaVirmana(const QString &naziv, const QString &mesto, const QDate &datum, const QString &racun,
                             const QList<kovra::Money> &iznosi)
{
    // Padding never cuts: an amount longer than 22 characters stays whole and sticks out past the
    // "=" line.
    auto red = [](const kovra::Money &m) { return m.formatLocale(2, true).rightJustified(22, QLatin1Char(' ')); };
    QList<RedTrake> out = {{naziv, false},
                           {mesto, false},
                           {QLocale().toString(datum, QLocale::ShortFormat), false},
                           {racun, true},
                           {QStringLiteral(" "), false}};
    kovra::Money ukupno;
    for (const kovra::Money &m : iznosi) {
        out << RedTrake{red(m), false};
        ukupno += m;
    }
    out << RedTrake{QString(22, QLatin1Char('=')), false} << RedTrake{red(ukupno), true};
    return out;
}

bool nacrtajTraku(QPagedPaintDevice &uredjaj, const QList<RedTrake> &redovi)
{
    QPainter p;
    if (!p.begin(&uredjaj))
        return false;
    QFont f(QStringLiteral("Courier New"), 11);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    const QRect strana = p.viewport();
    int y = 0;
    for (const RedTrake &r : redovi) {
        f.setBold(r.podebljano);
        p.setFont(f);
        // Measured against the target device, so line heights follow its resolution, and again for
        // each line since bold may differ.
        const QFontMetrics fm(f, &uredjaj);
        if (y + fm.height() > strana.height()) {
            uredjaj.newPage();
            y = 0;
        }
        // Text is drawn from its baseline, hence the ascent added to the line's top.
        p.drawText(0, y + fm.ascent(), r.tekst);
        y += fm.height();
    }
    return p.end();
}

} // namespace kovra::payorders
