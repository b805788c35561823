/*
 * Checks the text forms built from client and material records: the long form, the short form and
 * the similarity question that embeds the long form. It also checks the one-character trim applied
 * to client window texts and the fields a record refuses. Every record is built on a binding made
 * in this file whose columns are all typed "text", so set takes plain strings. Each test compares
 * the whole output string, line feeds and trailing blanks included.
 */
#include "db/connector.h"

#include <gtest/gtest.h>

namespace sonavel {
namespace {

// The key column id is listed among the fields, yet set refuses it; the last list stays empty,
// unlike materialBinding's.
std::shared_ptr<const TableBinding> clientBinding() {
    TableBinding binding{"Zleceniodawcy", "zleceniodawcy", "id", {}, {}};
    for (const char* column : {"id", "nazwa", "adres"})
        binding.fields.push_back({column, column, "text"});
    return std::make_shared<const TableBinding>(binding);
}

// The extra entry ties producent_id to zleceniodawcy.id, the link a material's producer is looked
// up by.
std::shared_ptr<const TableBinding> materialBinding() {
    TableBinding binding{
        "Materialy", "materialy", "id", {}, {{"zleceniodawcy", "producent_id", "zleceniodawcy", "id"}}};
    for (const char* column : {"id", "nazwa", "producent_id", "dlugosc", "szerokosc", "wysokosc"})
        binding.fields.push_back({column, column, "text"});
    return std::make_shared<const TableBinding>(binding);
}

// Only nazwa and adres are set; id stays unset.
Record client(const std::string& name, const std::string& address) {
    Record record(clientBinding());
    record.set("nazwa", name);
    record.set("adres", address);
    return record;
}

// Seven lines joined by " \n": header, label, name, blank, label, address and a closing row of 48
// asterisks with no line feed after it.
TEST(ClientTextForms, LongFormHasSevenLines) {
    const std::string expected = "*********** Zleceniodawca/Producent ************* \n"
                                 " Nazwa: \n"
                                 " A \n"
                                 " \n"
                                 " Adres: \n"
                                 " B \n"
                                 " " +
                                 std::string(48, '*');
    EXPECT_EQ(clientLongForm(client("A", "B")), expected);
}

// A line feed inside the address is kept as it is; each unset field prints "(brak)".
TEST(ClientTextForms, ShortFormEndsWithALineFeed) {
    EXPECT_EQ(clientShortForm(client("Akustix Sp. z o.o.", "ul. Cicha 1\nPoznań")),
              "Akustix Sp. z o.o. \n ul. Cicha 1\nPoznań \n");
    Record unnamed(clientBinding());
    EXPECT_EQ(clientShortForm(unnamed), "(brak) \n (brak) \n");
}

// The empty Value prints "(brak)" among the dimensions; without a producer the form ends with no
// line feed, with one it ends with the producer's short form and its " \n".
TEST(MaterialTextForms, ShortFormWithAndWithoutProducer) {
    Record material(materialBinding());
    material.set("nazwa", "Pianka PU");
    material.set("dlugosc", Value{});
    material.set("szerokosc", "600");
    material.set("wysokosc", "25");
    EXPECT_EQ(materialShortForm(material, nullptr), "Pianka PU (brak) x 600 x 25 \n Producent: (brak)");
    const Record producer = client("Akustix", "Poznań");
    EXPECT_EQ(materialShortForm(material, &producer),
              "Pianka PU (brak) x 600 x 25 \n Producent: Akustix \n Poznań \n");
}

// One whole character goes, not one byte: "Łódź" loses the two bytes of "ź", the emoji all four;
// empty text stays empty.
TEST(ClientRecord, FromTheClientWindowTextsDropsTheLastCharacter) {
    struct Case {
        std::string given;
        std::string stored;
    };
    const std::vector<Case> cases{
        {"Nazwa klienta\n", "Nazwa klienta"}, {"", ""},        {"\n", ""},
        {"Dwie linie\n\n", "Dwie linie\n"},   {"Łódź", "Łód"}, {"emoji 😀", "emoji "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutLastCharacter(c.given), c.stored) << c.given;
}

// The long form's six line feeds plus the two " \n \n" pairs around it make ten.
TEST(SimilarityQuestion, HoldsTheLongFormBetweenBlanks) {
    const std::string question = similarityQuestion(client("A", "B"));
    EXPECT_EQ(question, "W bazie danych istnieje rekord: \n \n " + clientLongForm(client("A", "B")) +
                            " \n \n Czy na pewno chcesz dodać nowy wpis?");
    EXPECT_EQ(std::count(question.begin(), question.end(), '\n'), 10);
}

// find returns null for nazwa here because nothing was set on this record.
TEST(RecordFields, UnknownFieldsAndTheKeyAreRefused) {
    Record record(clientBinding());
    EXPECT_THROW(record.set("nazwisko", "x"), std::invalid_argument);
    EXPECT_THROW(record.set("id", std::int64_t{5}), std::invalid_argument);
    EXPECT_THROW(record.link("materialy", nullptr), std::invalid_argument);
    EXPECT_EQ(record.find("nazwa"), nullptr);
}

} // namespace
} // namespace sonavel
