-- Korvala database, Firebird kind (dialect 3). The database is created
-- with DEFAULT CHARACTER SET UTF8 (Thai names) by the database tool; this
-- script then creates the objects, statement by statement, each committed
-- on its own.
--
-- Besides the tables: the functions LEN (Firebird has CHAR_LENGTH only),
-- DateSerial (the file-database date literal, which the program may still
-- send after falling back to this database) and TODKEY (the digits of a
-- number sorted ascending, under which tod totals are kept); the views;
-- the selectable procedures buydata and PLCUT and the executable
-- procedures calc_sumtran and calc_sum.

-- One bet line. sqorder counts per draw date and computer (oprno), so the
-- key includes oprno: two computers may use the same sqorder.
CREATE TABLE trans (
  trandt   DATE NOT NULL,
  oprno    VARCHAR(64) NOT NULL,
  cusno    INTEGER NOT NULL,
  sqorder  INTEGER NOT NULL,
  digit    VARCHAR(5) NOT NULL,
  amnt1    DOUBLE PRECISION DEFAULT 0,
  amnt2    DOUBLE PRECISION DEFAULT 0,
  amnt3    DOUBLE PRECISION DEFAULT 0,
  flag     INTEGER DEFAULT 0,
  poyno    INTEGER NOT NULL,
  PRIMARY KEY (trandt, oprno, sqorder, cusno, poyno)
);
CREATE INDEX trans_digit ON trans (trandt, digit);
CREATE INDEX trans_slip ON trans (trandt, cusno, poyno);

-- Running totals of one number of a draw; the writers add to the columns
-- with updates, so they are never NULL.
CREATE TABLE sumtran (
  trandt   DATE NOT NULL,
  digit    VARCHAR(5) NOT NULL,
  uamnt    DOUBLE PRECISION DEFAULT 0 NOT NULL,
  lamnt    DOUBLE PRECISION DEFAULT 0 NOT NULL,
  tamnt    DOUBLE PRECISION DEFAULT 0 NOT NULL,
  cuamnt   DOUBLE PRECISION DEFAULT 0 NOT NULL,
  clamnt   DOUBLE PRECISION DEFAULT 0 NOT NULL,
  ctamnt   DOUBLE PRECISION DEFAULT 0 NOT NULL,
  PRIMARY KEY (trandt, digit)
);

-- Laid-off amounts of one number to one supplier in one round. No writer
-- names flag; it reads 0 (a general lay-off row) unless set.
CREATE TABLE cuttrans (
  trandt   DATE NOT NULL,
  sqorder  INTEGER NOT NULL,
  digit    VARCHAR(5) NOT NULL,
  supno    INTEGER NOT NULL,
  uamnt    DOUBLE PRECISION DEFAULT 0,
  lamnt    DOUBLE PRECISION DEFAULT 0,
  tamnt    DOUBLE PRECISION DEFAULT 0,
  flag     INTEGER DEFAULT 0,
  PRIMARY KEY (trandt, sqorder, digit, supno)
);

-- A computer's local bet lines that the transfer has stored in this
-- database, by their key there and their contents, written in the
-- transaction that stores them. A transfer cut short before the lines were
-- deleted on that computer finds them here and only deletes them there;
-- the rows go once they are deleted there. The transfer makes the table in
-- a database made before it.
CREATE TABLE senttrans (
  trandt   DATE NOT NULL,
  oprno    VARCHAR(64) NOT NULL,
  batch    BIGINT NOT NULL,
  cusno    INTEGER NOT NULL,
  poyno    INTEGER NOT NULL,
  sqorder  INTEGER NOT NULL,
  digit    VARCHAR(5) NOT NULL,
  amnt1    DOUBLE PRECISION,
  amnt2    DOUBLE PRECISION,
  amnt3    DOUBLE PRECISION,
  flag     INTEGER
);

CREATE TABLE customer (
  cusno    INTEGER NOT NULL PRIMARY KEY,
  cusname  VARCHAR(50),
  pct11 DOUBLE PRECISION DEFAULT 0, pct12 DOUBLE PRECISION DEFAULT 0, pct13 DOUBLE PRECISION DEFAULT 0,
  pct14 DOUBLE PRECISION DEFAULT 0, pct15 DOUBLE PRECISION DEFAULT 0, pct16 DOUBLE PRECISION DEFAULT 0,
  pct17 DOUBLE PRECISION DEFAULT 0, pct18 DOUBLE PRECISION DEFAULT 0,
  pct21 DOUBLE PRECISION DEFAULT 0, pct22 DOUBLE PRECISION DEFAULT 0, pct23 DOUBLE PRECISION DEFAULT 0,
  pct24 DOUBLE PRECISION DEFAULT 0, pct25 DOUBLE PRECISION DEFAULT 0, pct26 DOUBLE PRECISION DEFAULT 0,
  pct27 DOUBLE PRECISION DEFAULT 0, pct28 DOUBLE PRECISION DEFAULT 0,
  pct31 DOUBLE PRECISION DEFAULT 0, pct32 DOUBLE PRECISION DEFAULT 0, pct33 DOUBLE PRECISION DEFAULT 0,
  pct34 DOUBLE PRECISION DEFAULT 0, pct35 DOUBLE PRECISION DEFAULT 0, pct36 DOUBLE PRECISION DEFAULT 0,
  pct37 DOUBLE PRECISION DEFAULT 0, pct38 DOUBLE PRECISION DEFAULT 0,
  thu1 INTEGER DEFAULT 0, thl1 INTEGER DEFAULT 0, tht1 INTEGER DEFAULT 0, twu1 INTEGER DEFAULT 0,
  twl1 INTEGER DEFAULT 0, twt1 INTEGER DEFAULT 0, rnu1 INTEGER DEFAULT 0, rnl1 INTEGER DEFAULT 0,
  thu2 INTEGER DEFAULT 0, thl2 INTEGER DEFAULT 0, tht2 INTEGER DEFAULT 0, twu2 INTEGER DEFAULT 0,
  twl2 INTEGER DEFAULT 0, twt2 INTEGER DEFAULT 0, rnu2 INTEGER DEFAULT 0, rnl2 INTEGER DEFAULT 0,
  thu3 INTEGER DEFAULT 0, thl3 INTEGER DEFAULT 0, tht3 INTEGER DEFAULT 0, twu3 INTEGER DEFAULT 0,
  twl3 INTEGER DEFAULT 0, twt3 INTEGER DEFAULT 0, rnu3 INTEGER DEFAULT 0, rnl3 INTEGER DEFAULT 0,
  pct19 DOUBLE PRECISION DEFAULT 0, pct29 DOUBLE PRECISION DEFAULT 0, pct39 DOUBLE PRECISION DEFAULT 0,
  pct110 DOUBLE PRECISION DEFAULT 0, pct210 DOUBLE PRECISION DEFAULT 0, pct310 DOUBLE PRECISION DEFAULT 0,
  four1 INTEGER DEFAULT 0, four2 INTEGER DEFAULT 0, four3 INTEGER DEFAULT 0,
  five1 INTEGER DEFAULT 0, five2 INTEGER DEFAULT 0, five3 INTEGER DEFAULT 0,
  gtwu1 DOUBLE PRECISION DEFAULT 0, gtwu2 DOUBLE PRECISION DEFAULT 0, gtwu3 DOUBLE PRECISION DEFAULT 0,
  gtwl1 DOUBLE PRECISION DEFAULT 0, gtwl2 DOUBLE PRECISION DEFAULT 0, gtwl3 DOUBLE PRECISION DEFAULT 0
);

CREATE TABLE supplier (
  supno    INTEGER NOT NULL PRIMARY KEY,
  supname  VARCHAR(50),
  pct11 DOUBLE PRECISION DEFAULT 0, pct12 DOUBLE PRECISION DEFAULT 0, pct13 DOUBLE PRECISION DEFAULT 0,
  pct14 DOUBLE PRECISION DEFAULT 0, pct15 DOUBLE PRECISION DEFAULT 0, pct16 DOUBLE PRECISION DEFAULT 0,
  pct17 DOUBLE PRECISION DEFAULT 0, pct18 DOUBLE PRECISION DEFAULT 0,
  pct21 DOUBLE PRECISION DEFAULT 0, pct22 DOUBLE PRECISION DEFAULT 0, pct23 DOUBLE PRECISION DEFAULT 0,
  pct24 DOUBLE PRECISION DEFAULT 0, pct25 DOUBLE PRECISION DEFAULT 0, pct26 DOUBLE PRECISION DEFAULT 0,
  pct27 DOUBLE PRECISION DEFAULT 0, pct28 DOUBLE PRECISION DEFAULT 0,
  pct31 DOUBLE PRECISION DEFAULT 0, pct32 DOUBLE PRECISION DEFAULT 0, pct33 DOUBLE PRECISION DEFAULT 0,
  pct34 DOUBLE PRECISION DEFAULT 0, pct35 DOUBLE PRECISION DEFAULT 0, pct36 DOUBLE PRECISION DEFAULT 0,
  pct37 DOUBLE PRECISION DEFAULT 0, pct38 DOUBLE PRECISION DEFAULT 0,
  thu1 INTEGER DEFAULT 0, thl1 INTEGER DEFAULT 0, tht1 INTEGER DEFAULT 0, twu1 INTEGER DEFAULT 0,
  twl1 INTEGER DEFAULT 0, twt1 INTEGER DEFAULT 0, rnu1 INTEGER DEFAULT 0, rnl1 INTEGER DEFAULT 0,
  thu2 INTEGER DEFAULT 0, thl2 INTEGER DEFAULT 0, tht2 INTEGER DEFAULT 0, twu2 INTEGER DEFAULT 0,
  twl2 INTEGER DEFAULT 0, twt2 INTEGER DEFAULT 0, rnu2 INTEGER DEFAULT 0, rnl2 INTEGER DEFAULT 0,
  thu3 INTEGER DEFAULT 0, thl3 INTEGER DEFAULT 0, tht3 INTEGER DEFAULT 0, twu3 INTEGER DEFAULT 0,
  twl3 INTEGER DEFAULT 0, twt3 INTEGER DEFAULT 0, rnu3 INTEGER DEFAULT 0, rnl3 INTEGER DEFAULT 0,
  pct19 DOUBLE PRECISION DEFAULT 0
);

-- Keep limits of a draw: one row per date, so a second insert of the date
-- fails and the update that follows sets the values.
CREATE TABLE limit (
  trandt   DATE NOT NULL PRIMARY KEY,
  thu      INTEGER DEFAULT 0 NOT NULL,
  thl      INTEGER DEFAULT 0 NOT NULL,
  tht      INTEGER DEFAULT 0 NOT NULL,
  twu      INTEGER DEFAULT 0 NOT NULL,
  twl      INTEGER DEFAULT 0 NOT NULL,
  twt      INTEGER DEFAULT 0 NOT NULL,
  rnu      INTEGER DEFAULT 0 NOT NULL,
  rnl      INTEGER DEFAULT 0 NOT NULL
);

CREATE TABLE numlimit (
  TRANDT   DATE NOT NULL,
  DIGIT    VARCHAR(5) NOT NULL,
  LTYP     SMALLINT DEFAULT 0,
  AMNT     DOUBLE PRECISION DEFAULT 0,
  PRIMARY KEY (TRANDT, DIGIT)
);

CREATE TABLE tclosed (
  trandt   DATE NOT NULL PRIMARY KEY,
  closed   VARCHAR(1)
);

CREATE TABLE rewprof (
  trandt   DATE NOT NULL PRIMARY KEY,
  thl1     VARCHAR(3),
  thl2     VARCHAR(3),
  thl3     VARCHAR(3),
  thl4     VARCHAR(3),
  two      VARCHAR(2),
  one      VARCHAR(6)
);

CREATE TABLE reswin (
  typ      INTEGER NOT NULL PRIMARY KEY,
  thu      DOUBLE PRECISION DEFAULT 0,
  thl      DOUBLE PRECISION DEFAULT 0,
  tht      DOUBLE PRECISION DEFAULT 0,
  twu      DOUBLE PRECISION DEFAULT 0,
  twl      DOUBLE PRECISION DEFAULT 0,
  twt      DOUBLE PRECISION DEFAULT 0,
  rnu      DOUBLE PRECISION DEFAULT 0,
  rnl      DOUBLE PRECISION DEFAULT 0
);

CREATE TABLE winner (
  trandt   DATE NOT NULL,
  cusno    INTEGER NOT NULL,
  poyno    INTEGER,
  digit    VARCHAR(5),
  uamnt    DOUBLE PRECISION DEFAULT 0,
  lamnt    DOUBLE PRECISION DEFAULT 0,
  tamnt    DOUBLE PRECISION DEFAULT 0,
  amnt1    DOUBLE PRECISION DEFAULT 0,
  amnt2    DOUBLE PRECISION DEFAULT 0,
  amnt3    DOUBLE PRECISION DEFAULT 0
);
CREATE INDEX winner_cust ON winner (trandt, cusno);

-- cusno holds the supplier number.
CREATE TABLE cutwinner (
  trandt   DATE NOT NULL,
  cusno    INTEGER NOT NULL,
  digit    VARCHAR(5),
  uamnt    DOUBLE PRECISION DEFAULT 0,
  lamnt    DOUBLE PRECISION DEFAULT 0,
  tamnt    DOUBLE PRECISION DEFAULT 0,
  amnt1    DOUBLE PRECISION DEFAULT 0,
  amnt2    DOUBLE PRECISION DEFAULT 0,
  amnt3    DOUBLE PRECISION DEFAULT 0,
  sqorder  INTEGER
);
CREATE INDEX cutwinner_sup ON cutwinner (trandt, cusno);

CREATE TABLE summary (
  trandt   DATE NOT NULL PRIMARY KEY,
  allamnt  DOUBLE PRECISION DEFAULT 0,
  allpct   DOUBLE PRECISION DEFAULT 0,
  cutamnt  DOUBLE PRECISION DEFAULT 0,
  cutpct   DOUBLE PRECISION DEFAULT 0,
  allwin   DOUBLE PRECISION DEFAULT 0,
  cutwin   DOUBLE PRECISION DEFAULT 0
);

-- Money received from customers; payments to suppliers carry the supplier
-- number in CUSNO.
CREATE TABLE custpay (
  CUSNO     SMALLINT NOT NULL,
  TRANSDT   DATE NOT NULL,
  PAYAMNT   DOUBLE PRECISION NOT NULL,
  PAYDT     DATE NOT NULL,
  AMNT      DOUBLE PRECISION,
  RCVPERSON VARCHAR(100),
  PRIMARY KEY (CUSNO, TRANSDT, PAYDT)
);

-- Operators. The user name compares without regard to case (the logon
-- lower-cases what is typed); passwd holds a salted hash, NULL for an
-- empty password.
CREATE TABLE opr (
  oprno    VARCHAR(64) NOT NULL PRIMARY KEY COLLATE UNICODE_CI,
  passwd   VARCHAR(200)
);

-- The numbers every draw date starts with: all numbers of one, two and
-- three digits with their leading zeros ("0".."9", "00".."99",
-- "000".."999"), 1,110 rows.
CREATE TABLE presum (
  digit    VARCHAR(5) NOT NULL PRIMARY KEY
);

SET TERM ^ ;

EXECUTE BLOCK AS
DECLARE i INTEGER = 0;
BEGIN
  WHILE (i < 1000) DO
  BEGIN
    IF (i < 10) THEN INSERT INTO presum (digit) VALUES (:i);
    IF (i < 100) THEN INSERT INTO presum (digit) VALUES (LPAD(:i, 2, '0'));
    INSERT INTO presum (digit) VALUES (LPAD(:i, 3, '0'));
    i = i + 1;
  END
END^

CREATE FUNCTION LEN (s VARCHAR(8191)) RETURNS INTEGER DETERMINISTIC AS
BEGIN
  RETURN CHAR_LENGTH(s);
END^

-- Month and day may run over, as in DateSerial(2005,13,1) = 2006-01-01.
CREATE FUNCTION DateSerial (y INTEGER, m INTEGER, d INTEGER) RETURNS DATE DETERMINISTIC AS
BEGIN
  RETURN DATEADD(DAY, d - 1, DATEADD(MONTH, m - 1, CAST(y || '-01-01' AS DATE)));
END^

CREATE FUNCTION TODKEY (s VARCHAR(10)) RETURNS VARCHAR(10) DETERMINISTIC AS
DECLARE rest VARCHAR(10);
DECLARE r VARCHAR(10) = '';
DECLARE i INTEGER;
DECLARE j INTEGER;
DECLARE n INTEGER;
DECLARE c1 VARCHAR(1);
DECLARE c2 VARCHAR(1);
DECLARE c3 VARCHAR(1);
DECLARE c4 VARCHAR(1);
DECLARE c5 VARCHAR(1);
DECLARE t VARCHAR(1);
BEGIN
  IF (s IS NULL) THEN RETURN NULL;
  n = CHAR_LENGTH(s);
  -- A number has at most 5 digits: each put in its place among those
  -- before it, a few comparisons instead of the loop below.
  IF (n <= 5) THEN
  BEGIN
    c1 = SUBSTRING(s FROM 1 FOR 1);
    c2 = SUBSTRING(s FROM 2 FOR 1);
    c3 = SUBSTRING(s FROM 3 FOR 1);
    c4 = SUBSTRING(s FROM 4 FOR 1);
    c5 = SUBSTRING(s FROM 5 FOR 1);
    IF (n > 1) THEN
      IF (c2 < c1) THEN BEGIN t = c1; c1 = c2; c2 = t; END
    IF (n > 2) THEN
    BEGIN
      IF (c3 < c2) THEN BEGIN t = c2; c2 = c3; c3 = t; END
      IF (c2 < c1) THEN BEGIN t = c1; c1 = c2; c2 = t; END
    END
    IF (n > 3) THEN
    BEGIN
      IF (c4 < c3) THEN BEGIN t = c3; c3 = c4; c4 = t; END
      IF (c3 < c2) THEN BEGIN t = c2; c2 = c3; c3 = t; END
      IF (c2 < c1) THEN BEGIN t = c1; c1 = c2; c2 = t; END
    END
    IF (n > 4) THEN
    BEGIN
      IF (c5 < c4) THEN BEGIN t = c4; c4 = c5; c5 = t; END
      IF (c4 < c3) THEN BEGIN t = c3; c3 = c4; c4 = t; END
      IF (c3 < c2) THEN BEGIN t = c2; c2 = c3; c3 = t; END
      IF (c2 < c1) THEN BEGIN t = c1; c1 = c2; c2 = t; END
    END
    RETURN c1 || c2 || c3 || c4 || c5;
  END
  rest = s;
  -- Takes the smallest remaining digit each time.
  WHILE (CHAR_LENGTH(rest) > 0) DO
  BEGIN
    i = 1;
    j = 2;
    WHILE (j <= CHAR_LENGTH(rest)) DO
    BEGIN
      IF (SUBSTRING(rest FROM j FOR 1) < SUBSTRING(rest FROM i FOR 1)) THEN i = j;
      j = j + 1;
    END
    r = r || SUBSTRING(rest FROM i FOR 1);
    rest = SUBSTRING(rest FROM 1 FOR i - 1) || SUBSTRING(rest FROM i + 1);
  END
  RETURN r;
END^
SET TERM ; ^

-- The bet kinds of a number of length n, as the views below map them:
-- upper 1 (three digits), 4 (two), 7 (running), lower 2, 5, 8, tod 3, 6;
-- four and five digits are kinds 9 and 10 whatever the amount. Commission
-- and payout columns of rate set 1 follow the same kinds.

-- Rows of each draw date that deleting the date removes (the eight tables
-- the delete clears), so a date holding only the zero totals of a logon
-- is listed as well.
CREATE VIEW vcountdat (trandt, cnt) AS
SELECT d.trandt, COUNT(*)
FROM (SELECT trandt FROM trans
      UNION ALL SELECT trandt FROM sumtran
      UNION ALL SELECT trandt FROM cuttrans
      UNION ALL SELECT trandt FROM cutwinner
      UNION ALL SELECT trandt FROM limit
      UNION ALL SELECT trandt FROM rewprof
      UNION ALL SELECT trandt FROM summary
      UNION ALL SELECT trandt FROM winner) d
GROUP BY d.trandt;

-- One row per number of a draw as the totals book it (upper and lower on
-- the number, tod on its TODKEY): the totals, the same net of each
-- customer's commission, and what the customers are paid when the number
-- wins; rate set 1, whole numbers.
CREATE VIEW v_nettrans (trandt, digit, dglen, u, l, t, nu, nl, nt, wu, wl, wt) AS
SELECT x.trandt, x.digit, CHAR_LENGTH(x.digit),
       CAST(ROUND(SUM(x.u), 0) AS BIGINT), CAST(ROUND(SUM(x.l), 0) AS BIGINT),
       CAST(ROUND(SUM(x.t), 0) AS BIGINT), CAST(ROUND(SUM(x.nu), 0) AS BIGINT),
       CAST(ROUND(SUM(x.nl), 0) AS BIGINT), CAST(ROUND(SUM(x.nt), 0) AS BIGINT),
       CAST(ROUND(SUM(x.wu), 0) AS BIGINT), CAST(ROUND(SUM(x.wl), 0) AS BIGINT),
       CAST(ROUND(SUM(x.wt), 0) AS BIGINT)
FROM (
  SELECT t.trandt AS trandt, CAST(t.digit AS VARCHAR(10)) AS digit,
         t.amnt1 AS u, t.amnt2 AS l, CAST(0 AS DOUBLE PRECISION) AS t,
         t.amnt1 * (1 - COALESCE(CASE CHAR_LENGTH(t.digit) WHEN 1 THEN c.pct17 WHEN 2 THEN c.pct14
                                 WHEN 3 THEN c.pct11 WHEN 4 THEN c.pct19 ELSE c.pct110 END, 0)) AS nu,
         t.amnt2 * (1 - COALESCE(CASE CHAR_LENGTH(t.digit) WHEN 1 THEN c.pct18 WHEN 2 THEN c.pct15
                                 WHEN 3 THEN c.pct12 WHEN 4 THEN c.pct19 ELSE c.pct110 END, 0)) AS nl,
         CAST(0 AS DOUBLE PRECISION) AS nt,
         t.amnt1 * COALESCE(CASE CHAR_LENGTH(t.digit) WHEN 1 THEN c.rnu1 WHEN 2 THEN c.twu1
                            WHEN 3 THEN c.thu1 WHEN 4 THEN c.four1 ELSE c.five1 END, 0) AS wu,
         t.amnt2 * COALESCE(CASE CHAR_LENGTH(t.digit) WHEN 1 THEN c.rnl1 WHEN 2 THEN c.twl1
                            WHEN 3 THEN c.thl1 WHEN 4 THEN c.four1 ELSE c.five1 END, 0) AS wl,
         CAST(0 AS DOUBLE PRECISION) AS wt
  FROM trans t LEFT JOIN customer c ON c.cusno = t.cusno
  UNION ALL
  SELECT t.trandt, TODKEY(t.digit),
         CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION), t.amnt3,
         CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION),
         t.amnt3 * (1 - COALESCE(CASE CHAR_LENGTH(t.digit) WHEN 1 THEN 0 WHEN 2 THEN c.pct16
                                 WHEN 3 THEN c.pct13 WHEN 4 THEN c.pct19 ELSE c.pct110 END, 0)),
         CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION),
         t.amnt3 * COALESCE(CASE CHAR_LENGTH(t.digit) WHEN 1 THEN 0 WHEN 2 THEN c.twt1
                            WHEN 3 THEN c.tht1 WHEN 4 THEN c.four1 ELSE c.five1 END, 0)
  FROM trans t LEFT JOIN customer c ON c.cusno = t.cusno
) x
GROUP BY x.trandt, x.digit;

-- The lay-off rows with one row per amount kind: TYP is the bet kind
-- (1 three-digit upper .. 8 running lower, 9 four digits, 10 five digits),
-- so the rows come by number length, longest first. Zero amounts are left out.
CREATE VIEW v_cuttrans (trandt, sqorder, digit, typ, supno, amnt) AS
SELECT trandt, sqorder, digit,
       CASE CHAR_LENGTH(digit) WHEN 1 THEN 7 WHEN 2 THEN 4 WHEN 3 THEN 1 WHEN 4 THEN 9 ELSE 10 END,
       supno, uamnt
FROM cuttrans WHERE uamnt <> 0
UNION ALL
SELECT trandt, sqorder, digit,
       CASE CHAR_LENGTH(digit) WHEN 1 THEN 8 WHEN 2 THEN 5 WHEN 3 THEN 2 WHEN 4 THEN 9 ELSE 10 END,
       supno, lamnt
FROM cuttrans WHERE lamnt <> 0
UNION ALL
SELECT trandt, sqorder, digit,
       CASE CHAR_LENGTH(digit) WHEN 1 THEN 7 WHEN 2 THEN 6 WHEN 3 THEN 3 WHEN 4 THEN 9 ELSE 10 END,
       supno, tamnt
FROM cuttrans WHERE tamnt <> 0;

-- The lay-off rows in the multiplication layout: TYP 1 the upper amount
-- with the tod amount beside it (AMNT1 x AMNT2), TYP 2 the lower amount
-- (AMNT1, AMNT2 0).
CREATE VIEW vcuts (trandt, sqorder, lendg, typ, digit, amnt1, amnt2) AS
SELECT trandt, sqorder, CHAR_LENGTH(digit), 1, digit, uamnt, tamnt
FROM cuttrans WHERE uamnt <> 0 OR tamnt <> 0
UNION ALL
SELECT trandt, sqorder, CHAR_LENGTH(digit), 2, digit, lamnt, CAST(0 AS DOUBLE PRECISION)
FROM cuttrans WHERE lamnt <> 0;

-- Laid-off totals per number of a draw, all rounds together.
CREATE VIEW cuts (trandt, digit, dglen, uamnt, lamnt, tamnt) AS
SELECT trandt, digit, CHAR_LENGTH(digit), SUM(uamnt), SUM(lamnt), SUM(tamnt)
FROM cuttrans
GROUP BY trandt, digit;

-- Purchases of each customer in a draw: AMNT two to five digits, AMNT_RUN
-- running numbers, AMNT_ALL both; PCT the commission due on them (rate
-- set 1; four and five digits on the sum of their three amounts).
CREATE VIEW sumcust (cusno, trandt, amnt, amnt_all, amnt_run, pct) AS
SELECT t.cusno, t.trandt,
       SUM(CASE WHEN CHAR_LENGTH(t.digit) > 1 THEN t.amnt1 + t.amnt2 + t.amnt3 ELSE 0 END),
       SUM(t.amnt1 + t.amnt2 + t.amnt3),
       SUM(CASE WHEN CHAR_LENGTH(t.digit) = 1 THEN t.amnt1 + t.amnt2 + t.amnt3 ELSE 0 END),
       SUM(CASE CHAR_LENGTH(t.digit)
             WHEN 1 THEN t.amnt1 * COALESCE(c.pct17, 0) + t.amnt2 * COALESCE(c.pct18, 0)
             WHEN 2 THEN t.amnt1 * COALESCE(c.pct14, 0) + t.amnt2 * COALESCE(c.pct15, 0)
                         + t.amnt3 * COALESCE(c.pct16, 0)
             WHEN 3 THEN t.amnt1 * COALESCE(c.pct11, 0) + t.amnt2 * COALESCE(c.pct12, 0)
                         + t.amnt3 * COALESCE(c.pct13, 0)
             WHEN 4 THEN (t.amnt1 + t.amnt2 + t.amnt3) * COALESCE(c.pct19, 0)
             WHEN 5 THEN (t.amnt1 + t.amnt2 + t.amnt3) * COALESCE(c.pct110, 0)
             ELSE 0 END)
FROM trans t LEFT JOIN customer c ON c.cusno = t.cusno
GROUP BY t.cusno, t.trandt;

-- Work tables of calc_sumtran, private to each transaction: the tod key
-- of every two- and three-digit number, and the numbers the rebuild booked.
CREATE GLOBAL TEMPORARY TABLE tod_keys (
  dlen     INTEGER NOT NULL,
  digit    VARCHAR(10) NOT NULL,
  tkey     VARCHAR(10) NOT NULL,
  PRIMARY KEY (dlen, digit)
) ON COMMIT DELETE ROWS;
CREATE GLOBAL TEMPORARY TABLE sumtran_seen (
  digit    VARCHAR(10) NOT NULL PRIMARY KEY
) ON COMMIT DELETE ROWS;

SET TERM ^ ;

-- A customer's bet lines of a draw, each amount net of the customer's
-- commission (rate set 1), slip by slip in the order they were entered.
CREATE PROCEDURE buydata (p_trandt DATE, p_cusno INTEGER)
RETURNS (poyno INTEGER, digit VARCHAR(5), bon DOUBLE PRECISION, lang DOUBLE PRECISION,
         tod DOUBLE PRECISION) AS
BEGIN
  FOR SELECT t.poyno, t.digit,
             t.amnt1 * (1 - COALESCE(CASE CHAR_LENGTH(t.digit) WHEN 1 THEN c.pct17 WHEN 2 THEN c.pct14
                                     WHEN 3 THEN c.pct11 WHEN 4 THEN c.pct19 ELSE c.pct110 END, 0)),
             t.amnt2 * (1 - COALESCE(CASE CHAR_LENGTH(t.digit) WHEN 1 THEN c.pct18 WHEN 2 THEN c.pct15
                                     WHEN 3 THEN c.pct12 WHEN 4 THEN c.pct19 ELSE c.pct110 END, 0)),
             t.amnt3 * (1 - COALESCE(CASE CHAR_LENGTH(t.digit) WHEN 1 THEN 0 WHEN 2 THEN c.pct16
                                     WHEN 3 THEN c.pct13 WHEN 4 THEN c.pct19 ELSE c.pct110 END, 0))
      FROM trans t LEFT JOIN customer c ON c.cusno = t.cusno
      WHERE t.trandt = :p_trandt AND t.cusno = :p_cusno
      ORDER BY t.poyno, t.oprno, t.sqorder
      INTO :poyno, :digit, :bon, :lang, :tod
  DO SUSPEND;
END^

-- Front three: per three-digit number bet at the head (flag 1), its upper
-- and tod totals above the kept amounts, never below 0.
CREATE PROCEDURE PLCUT (p_trandt DATE, p_keepu DOUBLE PRECISION, p_keept DOUBLE PRECISION)
RETURNS (digit VARCHAR(5), uamnt DOUBLE PRECISION, tamnt DOUBLE PRECISION) AS
BEGIN
  FOR SELECT t.digit, COALESCE(SUM(t.amnt1), 0) - :p_keepu, COALESCE(SUM(t.amnt3), 0) - :p_keept
      FROM trans t
      WHERE t.trandt = :p_trandt AND t.flag = 1 AND CHAR_LENGTH(t.digit) = 3
      GROUP BY t.digit
      ORDER BY t.digit
      INTO :digit, :uamnt, :tamnt
  DO BEGIN
    IF (uamnt < 0) THEN uamnt = 0;
    IF (tamnt < 0) THEN tamnt = 0;
    SUSPEND;
  END
END^

-- Rebuilds the totals of a draw as the incremental bookkeeping keeps them:
-- upper and lower of each number from its bet lines, tod under the TODKEY,
-- the laid-off amounts from all rounds. Rows no bet or round names (the
-- zero rows of the logon, numbers of an undone round) are set to 0 and kept.
-- A row is written only when its totals change, and once: a write is a new
-- record version, and every fetch of the number summary rebuilds.
CREATE PROCEDURE calc_sumtran (p_trandt DATE) AS
DECLARE d VARCHAR(10);
DECLARE u DOUBLE PRECISION;
DECLARE l DOUBLE PRECISION;
DECLARE t DOUBLE PRECISION;
DECLARE cu DOUBLE PRECISION;
DECLARE cl DOUBLE PRECISION;
DECLARE ct DOUBLE PRECISION;
DECLARE i INTEGER;
DECLARE k VARCHAR(10);
BEGIN
  DELETE FROM tod_keys;
  DELETE FROM sumtran_seen;
  -- Most lines are two- and three-digit numbers: their keys are made once
  -- here and looked up per line, cheaper than a TODKEY call per line.
  i = 0;
  WHILE (i < 1000) DO
  BEGIN
    IF (i < 100) THEN
    BEGIN
      k = LPAD(i, 2, '0');
      INSERT INTO tod_keys (dlen, digit, tkey) VALUES (2, :k, TODKEY(:k));
    END
    k = LPAD(i, 3, '0');
    INSERT INTO tod_keys (dlen, digit, tkey) VALUES (3, :k, TODKEY(:k));
    i = i + 1;
  END
  -- The rows reach the grouping in the same order and with the same keys
  -- as they always did: the server's sort does not keep equal keys in
  -- arrival order, and another order could change a sum in its last bits.
  FOR SELECT x.digit, COALESCE(SUM(x.u), 0), COALESCE(SUM(x.l), 0), COALESCE(SUM(x.t), 0),
             COALESCE(SUM(x.cu), 0), COALESCE(SUM(x.cl), 0), COALESCE(SUM(x.ct), 0)
      FROM (SELECT CAST(s.digit AS VARCHAR(10)) AS digit, s.amnt1 AS u, s.amnt2 AS l,
                   CAST(0 AS DOUBLE PRECISION) AS t, CAST(0 AS DOUBLE PRECISION) AS cu,
                   CAST(0 AS DOUBLE PRECISION) AS cl, CAST(0 AS DOUBLE PRECISION) AS ct
            FROM trans s WHERE s.trandt = :p_trandt
            UNION ALL
            SELECT CASE CHAR_LENGTH(s.digit)
                     WHEN 1 THEN CAST(s.digit AS VARCHAR(10))
                     WHEN 2 THEN COALESCE((SELECT k.tkey FROM tod_keys k WHERE k.dlen = 2 AND k.digit = s.digit),
                                          TODKEY(s.digit))
                     WHEN 3 THEN COALESCE((SELECT k.tkey FROM tod_keys k WHERE k.dlen = 3 AND k.digit = s.digit),
                                          TODKEY(s.digit))
                     ELSE TODKEY(s.digit) END,
                   CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION), s.amnt3,
                   CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION)
            FROM trans s WHERE s.trandt = :p_trandt
            UNION ALL
            SELECT CAST(c.digit AS VARCHAR(10)), CAST(0 AS DOUBLE PRECISION), CAST(0 AS DOUBLE PRECISION),
                   CAST(0 AS DOUBLE PRECISION), c.uamnt, c.lamnt, c.tamnt
            FROM cuttrans c WHERE c.trandt = :p_trandt) x
      GROUP BY x.digit
      INTO :d, :u, :l, :t, :cu, :cl, :ct
  DO BEGIN
    INSERT INTO sumtran_seen (digit) VALUES (:d);
    UPDATE sumtran SET uamnt = :u, lamnt = :l, tamnt = :t, cuamnt = :cu, clamnt = :cl, ctamnt = :ct
    WHERE trandt = :p_trandt AND digit = :d
      AND (uamnt IS DISTINCT FROM :u OR lamnt IS DISTINCT FROM :l OR tamnt IS DISTINCT FROM :t
           OR cuamnt IS DISTINCT FROM :cu OR clamnt IS DISTINCT FROM :cl OR ctamnt IS DISTINCT FROM :ct);
    IF (ROW_COUNT = 0) THEN
      IF (NOT EXISTS (SELECT 1 FROM sumtran WHERE trandt = :p_trandt AND digit = :d)) THEN
        INSERT INTO sumtran (trandt, digit, uamnt, lamnt, tamnt, cuamnt, clamnt, ctamnt)
        VALUES (:p_trandt, :d, :u, :l, :t, :cu, :cl, :ct);
  END
  UPDATE sumtran st SET uamnt = 0, lamnt = 0, tamnt = 0, cuamnt = 0, clamnt = 0, ctamnt = 0
  WHERE st.trandt = :p_trandt
    AND (st.uamnt <> 0 OR st.lamnt <> 0 OR st.tamnt <> 0 OR st.cuamnt <> 0 OR st.clamnt <> 0 OR st.ctamnt <> 0)
    AND NOT EXISTS (SELECT 1 FROM sumtran_seen z WHERE z.digit = st.digit);
END^

-- The same, under the name programs that zero the totals first still call.
CREATE PROCEDURE calc_sum (p_trandt DATE) AS
BEGIN
  EXECUTE PROCEDURE calc_sumtran (:p_trandt);
END^

SET TERM ; ^
