           ARMENTIS * Studio Consulenza Nutrizionale
           Dott. Aldo Brivonte  Medico Chirurgo
           Via Olmo 14 - Arvena (XY.) * Tel. 555101 - 555202

              NOTE SUL B M I E SULLE CALORIE DI UN GIORNO
              -------------------------------------------

Queste note accompagnano i due programmi di calcolo dello studio, IL B M I
e LE CALORIE DI UN GIORNO, e spiegano in parole semplici come arrivano ai
loro risultati. I valori che ne escono sono indicativi e non sostituiscono
il parere del medico: sono una base per il colloquio con il dietologo.

1. CHE COS'E' IL B M I

Il B M I (dall'inglese Body Mass Index, indice di massa corporea) mette in
rapporto il peso di una persona con la sua altezza. E' un numero semplice,
che permette di confrontare persone di statura diversa; da solo, però, non
distingue fra muscoli e grasso. Per questo il programma lo legge insieme
al sesso e alla corporatura, e lo accompagna con il rapporto fra la
circonferenza della vita e quella dei fianchi.

2. COME SI CALCOLA

Il B M I è il peso in chilogrammi diviso per il quadrato dell'altezza in
metri. Il programma chiede l'altezza in centimetri e fa da solo il
passaggio ai metri; il calcolo che esegue è

     B M I = peso (kg) x 10000 : (altezza (cm) x altezza (cm))

Le misure vanno quindi scritte nelle unità che il programma si aspetta:
l'altezza in centimetri (175, e non 1.75), il peso in chilogrammi, la
vita, i fianchi e il polso in centimetri. I decimali si scrivono dopo la
virgola (72,5), che il programma mostra come punto. Se l'altezza o il
peso mancano, il B M I non si può giudicare e il programma lo segnala con
la frase «B.M.I. non calcolabile: controllare altezza e peso.»

Un esempio. Un uomo alto 180 cm pesa 75 kg e ha il polso di 17 cm.
L'altezza in metri è 1.80 e il suo quadrato 1.80 x 1.80 = 3.24; il B M I
vale 75 : 3.24 = 23.15, arrotondato a due decimali come sullo schermo.
Con i centimetri il conto dà lo stesso risultato: 75 x 10000 = 750000,
180 x 180 = 32400 e 750000 : 32400 = 23.15.

3. LA CORPORATURA

La corporatura si ricava dalla circonferenza del polso, in centimetri, e
dal sesso:

                      ESILE             NORMALE            ROBUSTA
     uomo         meno di 16 cm      da 16 a 20 cm      oltre 20 cm
     donna        meno di 14 cm      da 14 a 18 cm      oltre 18 cm

I due limiti appartengono alla corporatura normale: un uomo con il polso
di 16 o di 20 cm ha corporatura normale, con 20.5 cm robusta. Il risultato
compare sullo schermo come «La corporatura è NORMALE». Il sesso si indica
con una sola lettera, m per l'uomo e f per la donna, minuscola o maiuscola
e senza spazi. Se il campo contiene altro, il programma non riconosce il
sesso: indica la corporatura ESILE, giudica l'indice con i limiti
dell'uomo di corporatura esile e non dà alcun giudizio sul rapporto
vita/fianchi.

4. LE CLASSI DEL B M I

Per ogni sesso e corporatura il programma usa tre limiti e colloca il
B M I in una di quattro classi:

                            1° limite      2° limite      3° limite
     uomo     esile             20             21             25
     uomo     normale           23             24             29
     uomo     robusta           25             26             32
     donna    esile             19             20             24
     donna    normale           22             23             28
     donna    robusta           24             25             31

     sotto il 1° limite                 B.M.I. troppo basso
     dal 1° limite fino a sotto il 2°   B.M.I. O.K.
     dal 2° limite fino a sotto il 3°   B.M.I. troppo alto
     dal 3° limite in su                B.M.I. oltre i limiti

Ogni limite appartiene alla classe che comincia da lui: un uomo esile con
un B M I di 21 esatto è già nella classe «troppo alto». L'uomo
dell'esempio, di corporatura normale, ha un B M I di 23.15, compreso fra
23 e 24: è nella classe O.K. Una donna alta 160 cm, di 45 kg, con il polso
di 13 cm, ha corporatura esile e un B M I di 17.58, sotto il suo 1° limite
di 19: è nella classe «troppo basso».

Sullo schermo la classe è riassunta da una frase: «Il magazzino richiede
calorie!» per il B M I troppo basso, «Saggia amministrazione delle
calorie!» per quello O.K., «Ridurre le calorie!» per quello troppo alto e
«Allarme rosso!», con la scritta che lampeggia, oltre i limiti.

5. IL PESO CONSIGLIATO

Il peso consigliato è l'intervallo di peso con cui, alla stessa altezza,
il B M I cadrebbe nella classe O.K.: dal 1° limite al 1° limite più 0.99.
Con l'altezza in metri il programma calcola

     peso minimo  = altezza x altezza x 1° limite + 0.01
     peso massimo = altezza x altezza x (1° limite + 0.99)

Per l'uomo dell'esempio (3.24 e 1° limite 23) il peso consigliato va da
74.53 a 77.73 kg; per la donna dell'esempio (2.56 e 1° limite 19) da 48.65
a 51.17 kg. Il programma lo calcola in ogni classe, O.K. compresa.

6. IL RAPPORTO VITA/FIANCHI

E' la circonferenza della vita divisa per quella dei fianchi. E' nella
norma fino a 1.0 per l'uomo e fino a 0.8 per la donna, limite compreso:
vita 90 e fianchi 100 danno 0.90, nella norma per un uomo ma non per una
donna. La frase di giudizio tiene conto anche della classe del B M I:

Con il B M I O.K.:
  nella norma:  «Il rapporto vita/fianchi è nella norma.»
  fuori norma:  «Però il rapporto vita/fianchi è fuori norma. Provvedere!»
Con il B M I troppo basso, troppo alto od oltre i limiti:
  nella norma:  «Anche se il rapporto vita/fianchi è nella norma.»
  fuori norma:  «Rapporto vita/fianchi fuori norma! Consultare il dietologo»

Se il sesso non è riconosciuto il giudizio non compare; se i fianchi sono a
0 il rapporto non si può calcolare e il programma chiede di controllarli.

7. LE CALORIE DI UN GIORNO

Il metabolismo basale è la quantità di calorie consumata in un giorno a
riposo. Il programma lo stima in 24 calorie per ogni chilogrammo di peso:

     metabolismo basale = peso (kg) x 24

Le calorie consumate in un giorno sono il metabolismo basale aumentato di
una percentuale che dipende dal tipo di lavoro, indicato con una lettera:

     L   lavoro sedentario     da basale + 35%    a basale + 40%
     M   lavoro moderato       da basale + 50%    a basale + 60%
     P   lavoro pesante        da basale + 70%    a basale + 100%

La lettera si scrive da sola, minuscola o maiuscola; qualsiasi altra
scrittura, anche un campo vuoto, vale come lavoro sedentario. Per una
persona di 70 kg il metabolismo basale è di 1680 calorie; le calorie di un
giorno vanno da 2268 a 2352 con lavoro sedentario, da 2520 a 2688 con
lavoro moderato e da 2856 a 3360 con lavoro pesante.

8. COME SI USANO I PROGRAMMI

Dal menu si sceglie la voce con le frecce e si conferma con Invio; ESC
chiude il menu. Nella pagina del B M I si scrivono il nome, l'altezza, il
peso, il sesso, la vita, i fianchi e il polso; nella pagina delle calorie
il nome, il peso e il tipo di lavoro. Ogni valore si conferma con Invio.
Alla fine Invio comincia un nuovo calcolo, S stampa i risultati su un
foglio ed ESC riporta al menu, come ESC in qualunque campo.

Queste note si leggono sullo schermo una pagina alla volta: Invio passa
alla pagina seguente, un numero e Invio apre quella pagina, I e Invio
l'indice, S e Invio stampa questo testo, M e Invio torna al menu.

Ricordiamo ancora che i valori sono indicativi e non sostituiscono il
parere del medico. Per ogni dubbio lo studio resta a vostra disposizione.

                                    Dott. Aldo Brivonte
