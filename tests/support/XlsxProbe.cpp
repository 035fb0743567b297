#include "XlsxProbe.h"

#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {
QString Attr(const QXmlStreamReader& x, const char* name)
{
    return x.attributes().value(QLatin1String(name)).toString();
}
}  // namespace

bool XlsxProbe::Open(const QString& path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        m_error = QStringLiteral("not a zip file");
        return false;
    }
    QHash<QString, QByteArray> parts;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("cannot unzip ") + zip.getCurrentFileName();
            return false;
        }
        parts.insert(zip.getCurrentFileName(), f.readAll());
    }
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        if (!it.key().endsWith(QLatin1String(".xml")) && !it.key().endsWith(QLatin1String(".rels")))
            continue;
        QXmlStreamReader x(it.value());
        while (!x.atEnd())
            x.readNext();
        if (x.hasError()) {
            m_error = it.key() + QStringLiteral(": ") + x.errorString();
            return false;
        }
        ++m_xmlParts;
    }
    if (!parts.contains(QStringLiteral("[Content_Types].xml")) || !parts.contains(QStringLiteral("xl/workbook.xml"))) {
        m_error = QStringLiteral("parts missing");
        return false;
    }
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/workbook.xml")));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet")
                m_sheetNames << Attr(x, "name");
    }
    QStringList shared;
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/sharedStrings.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si")
                shared << QString();
            else if (x.isStartElement() && x.name() == u"t")
                shared.last() += x.readElementText();
        }
    }
    // Styles: custom number formats, fonts, and the cell formats over them.
    QHash<int, QString> numFmts{{0, QStringLiteral("General")}, {49, QStringLiteral("@")}};
    struct Font {
        QString name;
        double size = 0;
    };
    QList<Font> fonts;
    struct Xf {
        int numFmt = 0, font = 0;
        QString h, v;
    };
    QList<Xf> xfs;
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/styles.xml")));
        bool inFonts = false, inXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == u"fonts")
                inFonts = false;
            if (x.isEndElement() && x.name() == u"cellXfs")
                inXfs = false;
            if (!x.isStartElement())
                continue;
            if (x.name() == u"numFmt")
                numFmts.insert(Attr(x, "numFmtId").toInt(), Attr(x, "formatCode"));
            else if (x.name() == u"fonts")
                inFonts = true;
            else if (x.name() == u"cellXfs")
                inXfs = true;
            else if (inFonts && x.name() == u"font")
                fonts << Font{};
            else if (inFonts && x.name() == u"sz")
                fonts.last().size = Attr(x, "val").toDouble();
            else if (inFonts && x.name() == u"name")
                fonts.last().name = Attr(x, "val");
            else if (inXfs && x.name() == u"xf")
                xfs << Xf{Attr(x, "numFmtId").toInt(), Attr(x, "fontId").toInt(), {}, {}};
            else if (inXfs && x.name() == u"alignment") {
                xfs.last().h = Attr(x, "horizontal");
                xfs.last().v = Attr(x, "vertical");
            }
        }
    }
    QXmlStreamReader x(parts.value(QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == u"mergeCell") {
            m_merges << Attr(x, "ref");
        } else if (x.name() == u"col") {
            m_columns.insert(
                QString::number(Attr(x, "min").toInt() - 1) + u':' + QString::number(Attr(x, "max").toInt() - 1),
                Attr(x, "width").toDouble());
        } else if (x.name() == u"c") {
            XlsxCell c;
            const QString ref = Attr(x, "r");
            const QString t = Attr(x, "t");
            const int s = Attr(x, "s").toInt();
            const Xf xf = s < xfs.size() ? xfs[s] : Xf{};
            c.numFormat = numFmts.value(xf.numFmt, QString::number(xf.numFmt));
            if (xf.font < fonts.size()) {
                c.fontName = fonts[xf.font].name;
                c.fontSize = fonts[xf.font].size;
            }
            c.alignH = xf.h;
            c.alignV = xf.v;
            c.type = t == u"s" ? QStringLiteral("s") : QStringLiteral("n");
            while (x.readNextStartElement()) {
                if (x.name() == u"f") {
                    c.formula = x.readElementText();
                    c.type = QStringLiteral("f");
                } else if (x.name() == u"v") {
                    const QString v = x.readElementText();
                    if (t == u"s")
                        c.text = shared.value(v.toInt());
                    else
                        c.value = v.toDouble();
                } else {
                    x.skipCurrentElement();
                }
            }
            m_cells.insert(ref, c);
        }
    }
    return true;
}
