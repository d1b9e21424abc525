file(WRITE ${OUT} "[Component]\nProgID=${PROGID}\nKind=${KIND}\nPath=${PATH}\n")
