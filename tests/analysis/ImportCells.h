// Figure cells as files write them, for the import's tests: an amount in one
// of the notations a person reads as exactly that figure (grouped by blanks,
// no-break spaces, points, commas or apostrophes; signed by a minus, a dash,
// a trailing minus or brackets; with currency words), or spoilt into a cell
// no person reads as one figure, or written finer than a kopeck.
#pragma once

#include "platform/rtl/StrUtils.h"

#include <QString>
#include <cstdint>
#include <random>

namespace zorbel::test {

struct TFigureCell {
    enum TKind { Readable, Spoilt, Finer };
    QString Text;
    int64_t Kopecks = 0; // the figure a Readable cell holds, sign included
    TKind Kind = Readable;
};

inline TFigureCell MakeFigureCell(std::mt19937 &rng, int64_t kopecks, QChar decimal, TFigureCell::TKind kind)
{
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const QString seps[] = {QString(), U(" "), U("\u00a0"), U("\u202f"), QString(decimal == u',' ? u'.' : u','), U("'")};
    const QString sep = seps[pick(6)], whole = QString::number(std::abs(kopecks) / 100);
    QString figure = whole;
    for (qsizetype i = figure.size() - 3; i > 0 && !sep.isEmpty(); i -= 3)
        figure.insert(i, sep);
    QString cents = QString::number(std::abs(kopecks) % 100).rightJustified(2, u'0');
    if (cents.endsWith(u'0') && pick(2) && kind != TFigureCell::Finer)
        cents.chop(1);
    if (cents != u"00" || pick(2) || kind == TFigureCell::Finer)
        figure += decimal + cents + (pick(4) ? QString() : U("0")) + (kind == TFigureCell::Finer ? U("7") : QString());
    const QString sign[] = {U("-%1"), U("\u2212%1"), U("\u2013%1"), U("%1-"), U("(%1)")};
    figure = (kopecks < 0 ? sign[pick(5)] : pick(4) ? U("%1") : U("+%1")).arg(figure);
    const QString currency[] = {U("%1"), U("%1 руб."), U("RUB %1"), U("$%1"), U("%1р"), U(" %1\u00a0")};
    figure = currency[pick(6)].arg(figure);
    if (kind == TFigureCell::Spoilt) {
        const QString spoilt[] = {whole + U("-") + cents, whole + U(" ") + cents.left(2).rightJustified(2, u'1'),
                                  U("0") + seps[4] + U("500"), whole + U("12345").left(4 - qMin(3, int(whole.size()))) + seps[4] + U("678"),
                                  whole + U("ОО"), whole + U("р50"), U("-(") + whole + u')', U("(") + figure,
                                  figure + U("%")};
        figure = spoilt[pick(9)];
    }
    return {figure, kopecks, kind};
}

} // namespace zorbel::test
