// An archive's comment, as anyone may write it into a zip: any text is read
// without harm, and a mark is taken only from a line that is exactly the
// program's own line for that name (64 lower-case hexadecimal digits), never
// from a line of another name or a second line of the same name. The input:
// the name, a NUL byte, the comment.

#include "FuzzSupport.h"
#include "core/KomentarArhive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in = kovra::fuzz::bytes(data, size);
    const QString ime = QString::fromUtf8(kovra::fuzz::part(in, 0));
    const QString komentar = QString::fromUtf8(in.mid(in.indexOf('\0') + 1));
    const QString oznaka = kovra::core::oznakaIzKomentara(komentar, ime);
    if (oznaka.isEmpty())
        return 0;
    if (oznaka.size() != 64)
        kovra::fuzz::broken("a mark of another length", oznaka);
    for (const QChar c : oznaka)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            kovra::fuzz::broken("a mark that is not hexadecimal", oznaka);
    const QString red = kovra::core::redOznakeArhive(ime, oznaka);
    if (komentar.split(QLatin1Char('\n')).count(red) != 1)
        kovra::fuzz::broken("a mark not from the one line of its name", komentar);
    // The line the program writes reads back as itself, alone or among others.
    if (kovra::core::oznakaIzKomentara(red, ime) != oznaka)
        kovra::fuzz::broken("the program's own line does not read back", red);
    return 0;
}
