<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>BodeChart</name>
    <message>
        <source>Gain (dB)</source>
        <translation>Gain (dB)</translation>
    </message>
    <message>
        <source>Phase (°)</source>
        <translation>Phase (°)</translation>
    </message>
    <message>
        <source>Frequency (Hz)</source>
        <translation>Fréquence (Hz)</translation>
    </message>
    <message>
        <source>Level (dBFS)</source>
        <translation>Niveau (dBFS)</translation>
    </message>
    <message>
        <source>Step %1: %2 Hz</source>
        <translation>Point %1 : %2 Hz</translation>
    </message>
    <message>
        <source>, gain %1 dB</source>
        <translation>, gain %1 dB</translation>
    </message>
    <message>
        <source>, phase %1°</source>
        <translation>, phase %1°</translation>
    </message>
    <message>
        <source>, level %1 dBFS</source>
        <translation>, niveau %1 dBFS</translation>
    </message>
    <message>
        <source>, THD %1 % (%2 of %3 harmonics)</source>
        <translation>, DHT %1 % (%2 harmoniques sur %3)</translation>
    </message>
    <message>
        <source>, no harmonic above the noise</source>
        <translation>, aucune harmonique au-dessus du bruit</translation>
    </message>
    <message>
        <source>, |Z| %1 Ω at %2°</source>
        <translation>, |Z| %1 Ω à %2°</translation>
    </message>
    <message>
        <source>, |Z|: open</source>
        <translation>, |Z| : circuit ouvert</translation>
    </message>
    <message>
        <source>, |Z|: short</source>
        <translation>, |Z| : court-circuit</translation>
    </message>
    <message>
        <source>, clipped (both inputs)</source>
        <translation>, écrêté (les deux entrées)</translation>
    </message>
    <message>
        <source>, clipped (left input)</source>
        <translation>, écrêté (entrée gauche)</translation>
    </message>
    <message>
        <source>, clipped (right input)</source>
        <translation>, écrêté (entrée droite)</translation>
    </message>
</context>
<context>
    <name>DistortionChart</name>
    <message>
        <source>Frequency (Hz)</source>
        <translation>Fréquence (Hz)</translation>
    </message>
    <message>
        <source>Level (dBc)</source>
        <translation>Niveau (dBc)</translation>
    </message>
    <message>
        <source>THD</source>
        <translation>DHT</translation>
    </message>
    <message>
        <source>Harmonic %1</source>
        <translation>Harmonique %1</translation>
    </message>
</context>
<context>
    <name>ImpedanceChart</name>
    <message>
        <source>|Z| (Ω)</source>
        <translation>|Z| (Ω)</translation>
    </message>
    <message>
        <source>Phase (°)</source>
        <translation>Phase (°)</translation>
    </message>
    <message>
        <source>Frequency (Hz)</source>
        <translation>Fréquence (Hz)</translation>
    </message>
</context>
<context>
    <name>ResponseRunner</name>
    <message>
        <source>No report from the generator within %1 ms: the other generator&apos;s settings are unknown. Let it report (the panel&apos;s generator does when asked), then start again.</source>
        <translation>Aucun rapport du générateur en %1 ms : les réglages de l&apos;autre générateur sont inconnus. Laissez-le envoyer son rapport (celui du panneau le fait quand on le lui demande), puis recommencez.</translation>
    </message>
    <message>
        <source>Generator on %1</source>
        <translation>Générateur sur %1</translation>
    </message>
    <message>
        <source>Generator unplugged</source>
        <translation>Générateur débranché</translation>
    </message>
    <message>
        <source>This build has no sound-card capture.</source>
        <translation>Cette version ne sait pas capturer le son d&apos;une carte son.</translation>
    </message>
    <message>
        <source>Stopped before the first step.</source>
        <translation>Arrêté avant le premier point.</translation>
    </message>
    <message>
        <source>Measured %1 steps.</source>
        <translation>%1 points mesurés.</translation>
    </message>
    <message>
        <source>Stopped after step %1 of %2.</source>
        <translation>Arrêté après le point %1 sur %2.</translation>
    </message>
    <message>
        <source>The generator was unplugged after step %1 of %2.</source>
        <translation>Le générateur a été débranché après le point %1 sur %2.</translation>
    </message>
    <message>
        <source>The report of step %1 could not be written.</source>
        <translation>Le rapport du point %1 n&apos;a pas pu être écrit.</translation>
    </message>
    <message>
        <source>The capture device &quot;%1&quot; delivered nothing for %2 s.</source>
        <translation>Le périphérique de capture « %1 » n&apos;a rien fourni pendant %2 s.</translation>
    </message>
</context>
<context>
    <name>ResponseWindow</name>
    <message>
        <source>Logarithmic steps</source>
        <translation>Points en échelle logarithmique</translation>
    </message>
    <message>
        <source>Put the generator back afterwards</source>
        <translation>Remettre le générateur comme avant à la fin</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Démarrer</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Export CSV…</source>
        <translation>Exporter en CSV…</translation>
    </message>
    <message>
        <source>Export PNG…</source>
        <translation>Exporter en PNG…</translation>
    </message>
    <message>
        <source>Tivolan frequency response</source>
        <translation>Tivolan — réponse en fréquence</translation>
    </message>
    <message>
        <source>Generator 1</source>
        <translation>Générateur 1</translation>
    </message>
    <message>
        <source>Generator 2</source>
        <translation>Générateur 2</translation>
    </message>
    <message>
        <source> Hz</source>
        <translation> Hz</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>Left input</source>
        <translation>Entrée gauche</translation>
    </message>
    <message>
        <source>Right input</source>
        <translation>Entrée droite</translation>
    </message>
    <message>
        <source>None: the left input&apos;s level only</source>
        <translation>Aucune : le niveau de l&apos;entrée gauche seul</translation>
    </message>
    <message>
        <source>Generator</source>
        <translation>Générateur</translation>
    </message>
    <message>
        <source>From</source>
        <translation>De</translation>
    </message>
    <message>
        <source>To</source>
        <translation>À</translation>
    </message>
    <message>
        <source>Steps</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>Settling time</source>
        <translation>Temps de stabilisation</translation>
    </message>
    <message>
        <source>Capture device</source>
        <translation>Périphérique de capture</translation>
    </message>
    <message>
        <source>Reference input</source>
        <translation>Entrée de référence</translation>
    </message>
    <message>
        <source>Export CSV</source>
        <translation>Exporter en CSV</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>Export PNG</source>
        <translation>Exporter en PNG</translation>
    </message>
    <message>
        <source>PNG (*.png)</source>
        <translation>PNG (*.png)</translation>
    </message>
    <message>
        <source>Step %1 of %2: %3 Hz</source>
        <translation>Point %1 sur %2 : %3 Hz</translation>
    </message>
    <message>
        <source>Wrote %1</source>
        <translation>%1 écrit</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>Impossible d&apos;écrire %1</translation>
    </message>
    <message>
        <source>Export SVG…</source>
        <translation>Exporter en SVG…</translation>
    </message>
    <message>
        <source>Gain and phase</source>
        <translation>Gain et phase</translation>
    </message>
    <message>
        <source>Distortion</source>
        <translation>Distorsion</translation>
    </message>
    <message>
        <source>Export SVG</source>
        <translation>Exporter en SVG</translation>
    </message>
    <message>
        <source>SVG (*.svg)</source>
        <translation>SVG (*.svg)</translation>
    </message>
    <message>
        <source> Ω</source>
        <translation> Ω</translation>
    </message>
    <message>
        <source>none</source>
        <translation>aucune</translation>
    </message>
    <message>
        <source>Series resistor</source>
        <translation>Résistance série</translation>
    </message>
    <message>
        <source>Impedance</source>
        <translation>Impédance</translation>
    </message>
</context>
</TS>
