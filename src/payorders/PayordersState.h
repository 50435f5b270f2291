#pragma once
// Module state of the payment orders: what they ask of the operator.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QPagedPaintDevice;

namespace kovra::payorders {

struct PayordersServisi {
    // Asks for the default currency code when an older order table gets
    // its new layout (title "Promena strukture virmana"). The answer is
    // none to three letters; nullopt when the operator cancels. Unset: a
    // dialog on the active window.
    std::function<std::optional<QString>()> pitajValutu;
    // Is the dot-matrix printer of a port an Epson (ESC/P codes are sent)?
    // Unset: the port's device or queue, or an installed printer, says so.
    std::function<bool(int port)> imaEpsonStampac;
    // The device the adding-machine tape is painted on. Unset: the
    // system's default printer.
    std::function<std::unique_ptr<QPagedPaintDevice>()> uredjajTrake;
};

PayordersServisi &payordersServisi();

// The dialog used when no other answer was set: asks again until the code
// is none to three letters. A cancelled dialog answers an empty code.
std::optional<QString> pitajValutuDijalogom();

} // namespace kovra::payorders
