#!/usr/bin/env python3
"""Writes the flat spreadsheet sources of the four migration-service notice
forms the program ships: src/resources/templates/FMSNotify.xls.fods (the
arrival notice in its newest edition: three sheets, DP5 reads "ФОРМА"),
FMSOutNotify.xls.fods (departure, BM1 "ФОРМА"), FMSHireNotify.xls.fods and
FMSDismissNotify.xls.fods (the employment contract concluded and
terminated). Every character of a field gets a framed box at the cell the
program writes it to, a small caption above the first box; the columns are
narrow so that a form fits a printed page. scripts/make-templates.sh then
turns each source into its ".xls".

    scripts/make-fms-forms.py && scripts/make-templates.sh src/resources/templates/FMS*.fods
"""
import os
import sys
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "resources", "templates")


def col_index(name):
    n = 0
    for ch in name:
        n = n * 26 + ord(ch) - 64
    return n


class Sheet:
    def __init__(self, name, cols):
        self.name = name
        self.cols = cols
        self.cells = {}  # (row, col) -> (text, style, span)

    def put(self, col, row, text, style="label", span=1):
        c = col_index(col) if isinstance(col, str) else col
        self.cells[(row, c)] = (text, style, span)

    def boxes(self, col, row, count, step, caption=None):
        c = col_index(col)
        if caption:
            self.put(c, row - 1, caption, "caption", span=max(step * count, 8))
        for i in range(count):
            self.put(c + i * step, row, "", "box", step)

    def date(self, day, month, year, row, step, caption=None):
        if caption:
            self.put(day, row - 1, caption, "caption", span=12)
        self.boxes(day, row, 2, step)
        self.boxes(month, row, 2, step)
        self.boxes(year, row, 4, step)

    def mark(self, col, row, caption, step):
        self.put(col, row, "", "box", step)
        self.put(col_index(col) + step, row, caption, "caption", span=12)

    def xml(self):
        rows = max([r for r, _ in self.cells] + [1])
        out = ['<table:table table:name="%s">' % escape(self.name)]
        out.append('<table:table-column table:style-name="co1" table:number-columns-repeated="%d"/>' % self.cols)
        for r in range(1, rows + 1):
            out.append('<table:table-row table:style-name="ro1">')
            c = 1
            row_cells = sorted((cc, v) for (rr, cc), v in self.cells.items() if rr == r)
            for i, (cc, (text, style, span)) in enumerate(row_cells):
                if cc < c:
                    continue  # covered by a span before it
                if cc > c:
                    out.append('<table:table-cell table:number-columns-repeated="%d"/>' % (cc - c))
                nxt = row_cells[i + 1][0] if i + 1 < len(row_cells) else None
                if nxt is not None and cc + span > nxt:
                    span = nxt - cc
                attrs = ' table:style-name="%s"' % style
                if span > 1:
                    attrs += ' table:number-columns-spanned="%d"' % span
                if text:
                    out.append('<table:table-cell%s office:value-type="string"><text:p>%s</text:p></table:table-cell>'
                               % (attrs, escape(text)))
                else:
                    out.append('<table:table-cell%s/>' % attrs)
                if span > 1:
                    out.append('<table:covered-table-cell table:number-columns-repeated="%d"/>' % (span - 1))
                c = cc + span
            if c <= self.cols:
                out.append('<table:table-cell table:number-columns-repeated="%d"/>' % (self.cols - c + 1))
            out.append('</table:table-row>')
        out.append('</table:table>')
        return "\n".join(out)


STYLES = """<office:automatic-styles>
<style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="%s"/></style:style>
<style:style style:name="ro1" style:family="table-row"><style:table-row-properties style:row-height="0.42cm" style:use-optimal-row-height="false"/></style:style>
<style:style style:name="box" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" style:vertical-align="middle"/><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-size="9pt" fo:font-weight="bold"/></style:style>
<style:style style:name="caption" style:family="table-cell"><style:table-cell-properties style:vertical-align="bottom"/><style:text-properties fo:font-size="6pt"/></style:style>
<style:style style:name="label" style:family="table-cell"><style:text-properties fo:font-size="7pt"/></style:style>
<style:style style:name="title" style:family="table-cell"><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-size="9pt" fo:font-weight="bold"/></style:style>
<style:style style:name="line" style:family="table-cell"><style:table-cell-properties fo:border-bottom="0.5pt solid #000000"/><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-size="8pt"/></style:style>
</office:automatic-styles>"""


def document(sheets, col_width):
    body = "\n".join(s.xml() for s in sheets)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
            'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">\n'
            + STYLES % col_width + '\n<office:body><office:spreadsheet>\n' + body
            + '\n</office:spreadsheet></office:body></office:document>\n')


def document_box(s, kind, series, number, row, step=4):
    s.boxes(kind, row, 10, step, "Документ, удостоверяющий личность: вид")
    s.boxes(series, row, 4, step, "серия")
    s.boxes(number, row, 11, step, "№")


def arrival():
    main = Sheet("Уведомление", 150)
    main.put("A", 2, "УВЕДОМЛЕНИЕ О ПРИБЫТИИ ИНОСТРАННОГО ГРАЖДАНИНА", "title", 150)
    main.put("A", 3, "ИЛИ ЛИЦА БЕЗ ГРАЖДАНСТВА В МЕСТО ПРЕБЫВАНИЯ", "title", 150)
    main.put("DP", 5, "ФОРМА", "label", 20)
    main.put("A", 8, "1. Сведения о лице, подлежащем постановке на учет по месту пребывания", "label", 120)
    main.boxes("N", 12, 27, 4, "Фамилия")
    main.boxes("N", 14, 27, 4, "Имя")
    main.boxes("Z", 16, 24, 4, "Отчество (при наличии)")
    main.boxes("V", 18, 25, 4, "Гражданство, подданство")
    main.date("AD", "AT", "BF", 21, 4, "Дата рождения: число, месяц, год")
    main.mark("CL", 21, "мужской", 4)
    main.mark("DB", 21, "женский", 4)
    main.boxes("Z", 23, 24, 4, "Место рождения: государство")
    main.boxes("Z", 25, 24, 4, "город или другой населенный пункт")
    document_box(main, "J", "BF", "BZ", 29)
    main.date("I", "Z", "AL", 31, 4, "Дата выдачи")
    main.date("BN", "CD", "CP", 31, 4, "Срок действия до")
    main.put("A", 34, "Вид и реквизиты документа, подтверждающего право на пребывание (проживание) в РФ:", "label", 120)
    main.mark("H", 36, "Виза", 4)
    main.mark("AJ", 36, "Вид на жительство", 4)
    main.mark("BT", 36, "Разрешение на временное проживание", 4)
    main.boxes("J", 40, 4, 4, "Серия")
    main.boxes("AD", 40, 15, 4, "№")
    main.date("I", "Z", "AL", 42, 4, "Дата выдачи")
    main.date("BN", "CD", "CP", 42, 4, "Срок действия до")
    main.put("A", 43, "Цель въезда:", "label", 10)
    for col, row, name in (("AD", 44, "Служебная"), ("AQ", 44, "Туризм"), ("BD", 44, "Деловая"),
                           ("BO", 44, "Учеба"), ("CA", 44, "Работа"), ("CN", 44, "Частная"),
                           ("DB", 44, "Транзит"), ("AD", 46, "Гуманитарная"), ("AP", 46, "Другая")):
        main.mark(col, row, name, 4)
    main.boxes("CD", 46, 10, 4, "Телефон")
    main.boxes("R", 48, 26, 4, "Профессия")
    main.date("I", "Z", "AL", 50, 4, "Дата въезда")
    main.date("BN", "CD", "CP", 50, 4, "Срок пребывания до")
    main.boxes("AP", 52, 4, 4, "Миграционная карта: серия")
    main.boxes("BJ", 52, 11, 4, "№")

    back = Sheet("Оборот", 150)
    back.put("A", 1, "Сведения о прежнем месте пребывания", "label", 100)
    back.boxes("Z", 3, 24, 4, "Адрес прежнего места пребывания в Российской Федерации")
    back.boxes("Z", 5, 24, 4)
    back.boxes("Z", 7, 24, 4)
    back.boxes("B", 9, 30, 4)

    tear = Sheet("Отрывная часть", 150)
    tear.put("A", 28, "Отрывная часть бланка уведомления о прибытии", "title", 150)
    tear.boxes("N", 31, 27, 4, "Фамилия")
    tear.boxes("N", 33, 27, 4, "Имя")
    tear.boxes("AH", 35, 22, 4, "Отчество (при наличии)")
    tear.boxes("R", 37, 26, 4, "Гражданство, подданство")
    tear.date("AA", "AQ", "BC", 39, 4, "Дата рождения")
    tear.mark("CL", 39, "мужской", 4)
    tear.mark("DB", 39, "женский", 4)
    tear.boxes("Z", 41, 24, 4, "Место рождения: государство")
    tear.boxes("Z", 43, 24, 4, "город или другой населенный пункт")
    document_box(tear, "F", "BF", "BZ", 47)
    tear.date("I", "Z", "AL", 49, 4, "Дата выдачи")
    tear.date("BN", "CD", "CP", 49, 4, "Срок действия до")
    tear.date("I", "AA", "AM", 68, 4, "Заявленный срок пребывания до")
    return [main, back, tear]


def departure():
    s = Sheet("Уведомление", 164)
    s.put("BM", 1, "ФОРМА", "label", 20)
    s.put("A", 4, "УВЕДОМЛЕНИЕ ОБ УБЫТИИ ИНОСТРАННОГО ГРАЖДАНИНА", "title", 164)
    s.put("A", 5, "ИЛИ ЛИЦА БЕЗ ГРАЖДАНСТВА ИЗ МЕСТА ПРЕБЫВАНИЯ", "title", 164)
    s.boxes("AQ", 13, 26, 4, "Фамилия")
    s.boxes("AQ", 15, 26, 4, "Имя, отчество (при наличии)")
    s.date("AM", "BC", "BO", 18, 4, "Дата рождения")
    s.date("DO", "EE", "EQ", 18, 4, "Дата убытия")
    s.put("A", 47, "Отрывная часть бланка уведомления об убытии", "title", 150)
    s.boxes("AQ", 50, 26, 4, "Фамилия")
    s.boxes("AQ", 52, 26, 4, "Имя, отчество (при наличии)")
    return [s]


def employment(concluded):
    up = 0 if concluded else 1
    s = Sheet("Уведомление", 70)
    title = ("УВЕДОМЛЕНИЕ О ЗАКЛЮЧЕНИИ ТРУДОВОГО ДОГОВОРА" if concluded
             else "УВЕДОМЛЕНИЕ О ПРЕКРАЩЕНИИ (РАСТОРЖЕНИИ) ТРУДОВОГО ДОГОВОРА")
    s.put("A", 85, title, "title", 70)
    s.put("A", 86, "С ИНОСТРАННЫМ ГРАЖДАНИНОМ (ЛИЦОМ БЕЗ ГРАЖДАНСТВА)", "title", 70)
    s.put("A", 90 - up, "Сведения об иностранном гражданине (лице без гражданства)", "label", 60)
    s.boxes("O", 94 - up, 28, 2, "Фамилия")
    s.boxes("O", 96 - up, 28, 2, "Имя")
    s.boxes("O", 98 - up, 28, 2, "Отчество (при наличии)")
    s.boxes("Q", 101 - up, 27, 2, "Гражданство")
    s.boxes("W", 103 - up, 24, 2, "Место рождения: государство")
    s.boxes("A", 106 - up, 35, 2, "Место рождения: регион, населенный пункт")
    s.date("R", "W", "AB", 108 - up, 2, "Дата рождения")
    s.boxes("AG", 111 - up, 19, 2, "Документ, удостоверяющий личность")
    s.boxes("G", 114 - up, 7, 2, "Серия")
    s.boxes("Z", 114 - up, 9, 2, "№")
    s.date("BA", "BF", "BK", 114 - up, 2, "Дата выдачи")
    s.boxes("O", 117 - up, 28, 2, "Кем выдан")
    s.boxes("O", 119 - up, 28, 2)
    s.boxes("AD", 121 - up, 13, 2)
    if concluded:
        s.boxes("A", 161, 35, 2, "Профессия (специальность, должность, вид трудовой деятельности)")
        s.boxes("A", 163, 35, 2)
        s.boxes("A", 165, 35, 2)
        s.date("AX", "BC", "BH", 176, 2, "Дата заключения трудового договора")
        date_row = 200
    else:
        s.date("AX", "BC", "BH", 170, 2, "Дата прекращения (расторжения) трудового договора")
        date_row = 190
    s.put("A", date_row, "«", "label")
    s.put("C", date_row, "", "line", 4)
    s.put("G", date_row, "»", "label")
    s.put("H", date_row, "", "line", 16)
    s.put("X", date_row, "20", "label", 2)
    s.put("Z", date_row, "", "line", 3)
    s.put("AC", date_row, "г.", "label", 2)
    return [s]


def main():
    forms = {
        "FMSNotify.xls.fods": (arrival(), "0.11cm"),
        "FMSOutNotify.xls.fods": (departure(), "0.1cm"),
        "FMSHireNotify.xls.fods": (employment(True), "0.24cm"),
        "FMSDismissNotify.xls.fods": (employment(False), "0.24cm"),
    }
    for name, (sheets, width) in forms.items():
        path = os.path.join(OUT, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(document(sheets, width))
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
