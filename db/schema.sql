-- Reference schema of the laboratory's results database (MariaDB / MySQL, utf8mb4).
-- Sonavel itself never creates or alters tables: this file sets up test and local servers.
-- Every table has a generated key; the program finds key and link columns in the catalogue.
-- Values arrive as the workbook's texts and the server converts them, so the columns are typed
-- loosely enough that every text the workbooks legitimately hold is accepted in strict mode.

SET NAMES utf8mb4;

CREATE TABLE zleceniodawcy (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT,
    nazwa TEXT NOT NULL,
    adres TEXT NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

CREATE TABLE typ_materialu (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT,
    nazwa VARCHAR(100) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

CREATE TABLE typ_raportu (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT,
    nazwa VARCHAR(100) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

CREATE TABLE klasy_pochlaniania (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT,
    klasa_pochlaniania VARCHAR(20) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

CREATE TABLE klasy_ekranow (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT,
    klasa_ekranu VARCHAR(20) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- Dimensions are free text: the chamber workbook may leave them empty and operators write units.
CREATE TABLE materialy (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT,
    nazwa TEXT NOT NULL,
    typ_materialu_id INT UNSIGNED NULL,
    producent_id INT UNSIGNED NULL,
    opis_materialu TEXT NULL,
    dlugosc VARCHAR(50) NULL,
    szerokosc VARCHAR(50) NULL,
    wysokosc VARCHAR(50) NULL,
    PRIMARY KEY (id),
    CONSTRAINT materialy_producent FOREIGN KEY (producent_id) REFERENCES zleceniodawcy (id),
    CONSTRAINT materialy_typ FOREIGN KEY (typ_materialu_id) REFERENCES typ_materialu (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- Climate values are computed means with many decimals: DOUBLE keeps them without rounding notes.
CREATE TABLE pomiary (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT,
    zleceniodawca_id INT UNSIGNED NULL,
    typ_raportu_id INT UNSIGNED NULL,
    temperatura_z_probka DOUBLE NULL,
    temperatura_bez_probki DOUBLE NULL,
    wilgotnosc_z_probka DOUBLE NULL,
    wilgotnosc_bez_probki DOUBLE NULL,
    data_pomiaru DATETIME NULL,
    typ_montazu VARCHAR(200) NULL,
    opis_montazu TEXT NULL,
    liczba_elementow VARCHAR(100) NULL,
    pole_powierzchni_probki DOUBLE NULL,
    PRIMARY KEY (id),
    CONSTRAINT pomiary_zleceniodawca FOREIGN KEY (zleceniodawca_id) REFERENCES zleceniodawcy (id),
    CONSTRAINT pomiary_typ_raportu FOREIGN KEY (typ_raportu_id) REFERENCES typ_raportu (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

CREATE TABLE wyniki_poglosowa_alpha (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT,
    pomiar_id INT UNSIGNED NOT NULL,
    material_id INT UNSIGNED NOT NULL,
    klasa_pochlaniania_id INT UNSIGNED NULL,
    klasa_ekranu_id INT UNSIGNED NULL,
    alpha_w DECIMAL(4,2) NULL,
    alpha_w_ksztalt VARCHAR(20) NULL,
    dl_alpha VARCHAR(20) NULL,
    fotele_z_ludzmi TINYINT(1) NOT NULL DEFAULT 0,
    `125_o` DECIMAL(5,2) NULL, `250_o` DECIMAL(5,2) NULL, `500_o` DECIMAL(5,2) NULL,
    `1000_o` DECIMAL(5,2) NULL, `2000_o` DECIMAL(5,2) NULL, `4000_o` DECIMAL(5,2) NULL,
    `100_t` DECIMAL(5,2) NULL, `125_t` DECIMAL(5,2) NULL, `160_t` DECIMAL(5,2) NULL,
    `200_t` DECIMAL(5,2) NULL, `250_t` DECIMAL(5,2) NULL, `315_t` DECIMAL(5,2) NULL,
    `400_t` DECIMAL(5,2) NULL, `500_t` DECIMAL(5,2) NULL, `630_t` DECIMAL(5,2) NULL,
    `800_t` DECIMAL(5,2) NULL, `1000_t` DECIMAL(5,2) NULL, `1250_t` DECIMAL(5,2) NULL,
    `1600_t` DECIMAL(5,2) NULL, `2000_t` DECIMAL(5,2) NULL, `2500_t` DECIMAL(5,2) NULL,
    `3150_t` DECIMAL(5,2) NULL, `4000_t` DECIMAL(5,2) NULL, `5000_t` DECIMAL(5,2) NULL,
    PRIMARY KEY (id),
    CONSTRAINT wpa_pomiar FOREIGN KEY (pomiar_id) REFERENCES pomiary (id),
    CONSTRAINT wpa_material FOREIGN KEY (material_id) REFERENCES materialy (id),
    CONSTRAINT wpa_klasa_pochlaniania FOREIGN KEY (klasa_pochlaniania_id) REFERENCES klasy_pochlaniania (id),
    CONSTRAINT wpa_klasa_ekranu FOREIGN KEY (klasa_ekranu_id) REFERENCES klasy_ekranow (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

-- Equivalent absorption areas reach hundreds of square metres for large samples.
CREATE TABLE wyniki_poglosowa_a (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT,
    pomiar_id INT UNSIGNED NOT NULL,
    material_id INT UNSIGNED NOT NULL,
    fotele_z_ludzmi TINYINT(1) NOT NULL DEFAULT 0,
    `125_o` DECIMAL(8,2) NULL, `250_o` DECIMAL(8,2) NULL, `500_o` DECIMAL(8,2) NULL,
    `1000_o` DECIMAL(8,2) NULL, `2000_o` DECIMAL(8,2) NULL, `4000_o` DECIMAL(8,2) NULL,
    `100_t` DECIMAL(8,2) NULL, `125_t` DECIMAL(8,2) NULL, `160_t` DECIMAL(8,2) NULL,
    `200_t` DECIMAL(8,2) NULL, `250_t` DECIMAL(8,2) NULL, `315_t` DECIMAL(8,2) NULL,
    `400_t` DECIMAL(8,2) NULL, `500_t` DECIMAL(8,2) NULL, `630_t` DECIMAL(8,2) NULL,
    `800_t` DECIMAL(8,2) NULL, `1000_t` DECIMAL(8,2) NULL, `1250_t` DECIMAL(8,2) NULL,
    `1600_t` DECIMAL(8,2) NULL, `2000_t` DECIMAL(8,2) NULL, `2500_t` DECIMAL(8,2) NULL,
    `3150_t` DECIMAL(8,2) NULL, `4000_t` DECIMAL(8,2) NULL, `5000_t` DECIMAL(8,2) NULL,
    PRIMARY KEY (id),
    CONSTRAINT wpa_a_pomiar FOREIGN KEY (pomiar_id) REFERENCES pomiary (id),
    CONSTRAINT wpa_a_material FOREIGN KEY (material_id) REFERENCES materialy (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

CREATE TABLE wyniki_impedancyjna_alpha (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT,
    pomiar_id INT UNSIGNED NOT NULL,
    material_id INT UNSIGNED NOT NULL,
    `100_t` DECIMAL(5,2) NULL, `125_t` DECIMAL(5,2) NULL, `160_t` DECIMAL(5,2) NULL,
    `200_t` DECIMAL(5,2) NULL, `250_t` DECIMAL(5,2) NULL, `315_t` DECIMAL(5,2) NULL,
    `400_t` DECIMAL(5,2) NULL, `500_t` DECIMAL(5,2) NULL, `630_t` DECIMAL(5,2) NULL,
    `800_t` DECIMAL(5,2) NULL, `1000_t` DECIMAL(5,2) NULL, `1250_t` DECIMAL(5,2) NULL,
    `1600_t` DECIMAL(5,2) NULL, `2000_t` DECIMAL(5,2) NULL, `2500_t` DECIMAL(5,2) NULL,
    `3150_t` DECIMAL(5,2) NULL, `4000_t` DECIMAL(5,2) NULL, `5000_t` DECIMAL(5,2) NULL,
    PRIMARY KEY (id),
    CONSTRAINT wia_pomiar FOREIGN KEY (pomiar_id) REFERENCES pomiary (id),
    CONSTRAINT wia_material FOREIGN KEY (material_id) REFERENCES materialy (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;

INSERT INTO klasy_pochlaniania (klasa_pochlaniania) VALUES ('A'), ('B'), ('C'), ('D'), ('E');
INSERT INTO klasy_ekranow (klasa_ekranu) VALUES ('A0'), ('A1'), ('A2'), ('A3'), ('A4');
INSERT INTO typ_materialu (nazwa) VALUES
    ('Płyta'), ('Pianka'), ('Wełna mineralna'), ('Tkanina'), ('Ustrój akustyczny'), ('Fotel');
INSERT INTO typ_raportu (nazwa) VALUES
    ('Współczynnik pochłaniania - rura impedancyjna'),
    ('Współczynnik pochłaniania - komora pogłosowa'),
    ('Pochłanianie dźwięku przez ekrany akustyczne');
