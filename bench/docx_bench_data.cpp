/*
 * Builds a one-page certificate .docx from XML strings and writes it with ZipWriter: a body with
 * placeholders, a table, conditional paragraphs, a numbered list and a header reference; a styles
 * part padded with generated styles; a numbering part; a header that varies with
 * CertificateHeader; and the content-types and relationship parts that link them.
 * certificate_context supplies the values those placeholders name for person i. The header's r:id
 * in the body, its relationship Id and its content-type override have to agree for the header to
 * be found.
 */
#include "bench/docx_bench_data.h"

#include <string>

#include "office/zip/zip_archive.h"

namespace zorvik::bench {

namespace {

// Namespace declarations placed in the root element of document, styles, numbering and header; the
// r: prefix is needed by the headerReference's r:id.
const char* kNs =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// One text run; xml:space="preserve" keeps the edge blanks of pieces such as " по ". An empty
// props adds no rPr, and the text is inserted unchanged.
std::string run(const std::string& text, const std::string& props = "") {
  return "<w:r>" + (props.empty() ? "" : "<w:rPr>" + props + "</w:rPr>") +
         "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
// Paragraph properties go before the runs, the order WordprocessingML requires for pPr.
std::string para(const std::string& runs, const std::string& props = "") {
  return "<w:p>" + (props.empty() ? "" : "<w:pPr>" + props + "</w:pPr>") + runs + "</w:p>";
}

}  // namespace

void write_certificate_template(const std::filesystem::path& path, CertificateHeader kind) {
  std::string body;
  body += para(run("АНО ДПО «Учебный центр „Профессионал“»", "<w:b/>"), "<w:jc w:val=\"center\"/>");
  body += para(run("УДОСТОВЕРЕНИЕ № ", "<w:b/><w:sz w:val=\"32\"/>") +
                   run("{{Номер_удостоверения}}", "<w:b/><w:sz w:val=\"32\"/>"),
               "<w:jc w:val=\"center\"/>");
  // {{ФИО}} is spread over three runs with different formatting and proofErr markers between them
  // ("{{", "ФИ", "О}}"), and {{Наименование_программы}} over two runs with a marker between. A
  // renderer has to join the runs to see these names.
  body += para(run("Настоящее удостоверение выдано ") + run("{{", "<w:b/>") +
               "<w:proofErr w:type=\"spellStart\"/>" + run("ФИ", "<w:b/><w:i/>") +
               "<w:proofErr w:type=\"spellEnd\"/>" + run("О}}", "<w:b/>") + run(", ") +
               run("{{Дата_рождения}}") + run(" года рождения, в том, что он(а) с ") +
               run("{{Дата_начало}}") + run(" по ") + run("{{Дата_конец}}") +
               run(" прошёл(а) обучение по ") + run("{{Программа_чего}}") + run(" «") +
               run("{{Наименование_") + "<w:proofErr w:type=\"spellStart\"/>" + run("программы}}") +
               run("» в объёме ") + run("{{Объём}}") + run(" часов."));
  // Auto table width with two grid columns of 4000 and 5000 twips.
  body +=
      "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol "
      "w:w=\"4000\"/><w:gridCol w:w=\"5000\"/></w:tblGrid>";
  // Each row puts the bold field name in the left cell and a placeholder of the same name in the
  // right, adding four placeholders.
  for (const char* field : {"СНИЛС", "Регистрационный_номер", "Квалификация", "Город"})
    body += std::string("<w:tr><w:tc><w:p>") + run(field, "<w:b/>") + "</w:p></w:tc><w:tc><w:p>" +
            run(std::string("{{") + field + "}}") + "</w:p></w:tc></w:tr>";
  body += "</w:tbl>";
  // Each {%p %} tag sits alone in a plain paragraph. Which sentence remains depends on Пол, which
  // certificate_context sets to "Жен" for odd i and "Муж" for even i.
  body += para("<w:r><w:t>{%p if Пол == “Жен” %}</w:t></w:r>");
  body += para(run("Слушательница успешно прошла итоговую аттестацию."));
  body += para("<w:r><w:t>{%p else %}</w:t></w:r>");
  body += para(run("Слушатель успешно прошёл итоговую аттестацию."));
  body += para("<w:r><w:t>{%p endif %}</w:t></w:r>");
  // These three paragraphs refer to numId 1, which numbering.xml maps to the decimal list.
  for (const char* item : {"Теория", "Практика", "Итоговая аттестация"})
    body += para(run(item), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>");
  // The two tab runs set the name apart from its label.
  body += para(run("Руководитель") + "<w:r><w:tab/><w:tab/></w:r>" + run("{{Руководитель_ИФ}}"));
  body += para(run("Секретарь") + "<w:r><w:tab/><w:tab/></w:r>" + run("{{Секретарь_ИФ}}"));
  // sectPr closes the body. rId3 names the header relationship in document.xml.rels. The page is
  // 11906×16838 twips, which is A4.
  body +=
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId3\"/><w:pgSz w:w=\"11906\" "
      "w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1701\" "
      "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
  std::string document =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document ") +
      kNs + "><w:body>" + body + "</w:body></w:document>";

  std::string styles =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles ") + kNs + ">";
  styles +=
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times "
      "New Roman\" w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/><w:lang "
      "w:val=\"ru-RU\"/></w:rPr></w:rPrDefault></w:docDefaults>";
  styles +=
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
      "w:val=\"Normal\"/></w:style>";
  // Adds 120 paragraph styles based on Normal with font size 20 + i % 10 half-points (i = 13 gives
  // 23). The body uses none of them; they only add to the size of the styles part.
  for (int i = 0; i < 120; ++i)
    styles += "<w:style w:type=\"paragraph\" w:styleId=\"Style" + std::to_string(i) +
              "\"><w:name w:val=\"Style " + std::to_string(i) +
              "\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing "
              "w:after=\"120\"/></w:pPr><w:rPr><w:sz w:val=\"" +
              std::to_string(20 + i % 10) + "\"/></w:rPr></w:style>";
  styles += "</w:styles>";
  // One abstract list (id 0) with a single decimal level shown as "1.", "2.", and num 1 pointing
  // to it.
  std::string numbering =
      std::string("<w:numbering ") + kNs +
      "><w:abstractNum w:abstractNumId=\"0\"><w:nsid w:val=\"1A2B3C4D\"/><w:lvl "
      "w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText "
      "w:val=\"%1.\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" "
      "w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId "
      "w:val=\"0\"/></w:num></w:numbering>";
  // Plain gives fixed text. SameValue adds {{Программа_аббр}}, which every context sets alike.
  // RowValue also adds {{Номер_удостоверения}}, which differs for each i.
  std::string header_text = run("Учебный центр · ");
  header_text += run(kind == CertificateHeader::Plain ? "ДПП ПК" : "{{Программа_аббр}}");
  if (kind == CertificateHeader::RowValue) header_text += run(" · № {{Номер_удостоверения}}");
  std::string header = std::string("<w:hdr ") + kNs + ">" + para(header_text) + "</w:hdr>";
  // Prefix shared by the main, styles, numbering and header content types below.
  const std::string ct = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"" +
      ct +
      "document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" ContentType=\"" +
      ct +
      "styles+xml\"/>"
      "<Override PartName=\"/word/numbering.xml\" ContentType=\"" +
      ct +
      "numbering+xml\"/>"
      "<Override PartName=\"/word/header1.xml\" ContentType=\"" +
      ct + "header+xml\"/></Types>";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // rId1 → styles, rId2 → numbering, rId3 → header1, targets relative to word/.
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      rel +
      "styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" +
      rel +
      "numbering\" Target=\"numbering.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"" +
      rel + "header\" Target=\"header1.xml\"/></Relationships>";
  ZipWriter zip(path);
  // The package root holds [Content_Types].xml and _rels/.rels. The latter points only to
  // word/document.xml, and the other parts are reached through document.xml.rels.
  zip.add("[Content_Types].xml", types, 6);
  zip.add("_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
          "Id=\"rId1\" Type=\"" +
              rel + "officeDocument\" Target=\"word/document.xml\"/></Relationships>",
          6);
  zip.add("word/_rels/document.xml.rels", rels, 6);
  zip.add("word/document.xml", document, 6);
  zip.add("word/styles.xml", styles, 6);
  zip.add("word/numbering.xml", numbering, 6);
  zip.add("word/header1.xml", header, 6);
  zip.commit();
}

// Only four values depend on i. For i = 7: Номер_удостоверения "ПК-7", ФИО "Иванов7 Иван
// Иванович", Регистрационный_номер "7" and Пол "Жен". Every other value is the same in each
// context. The programme name contains '&', a character that XML text must carry escaped.
jinja::Object certificate_context(int i) {
  jinja::Object o;
  std::string n = std::to_string(i);
  o.set("Номер_удостоверения", "ПК-" + n);
  o.set("ФИО", "Иванов" + n + " Иван Иванович");
  o.set("Дата_рождения", "01.02.1990");
  o.set("Дата_начало", "01.09.2024");
  o.set("Дата_конец", "30.09.2024");
  o.set("Программа_чего", "дополнительной профессиональной программы повышения квалификации");
  o.set("Наименование_программы", "Охрана труда & промышленная безопасность");
  o.set("Объём", "72");
  o.set("СНИЛС", "123-456-789 01");
  o.set("Регистрационный_номер", n);
  o.set("Квалификация", "Специалист по охране труда");
  o.set("Город", "Тверь");
  o.set("Пол", i % 2 ? "Жен" : "Муж");
  o.set("Руководитель_ИФ", "И.А. Комаров");
  o.set("Секретарь_ИФ", "О.В. Белова");
  o.set("Программа_аббр", "ДПП ПК");
  return o;
}

}  // namespace zorvik::bench
