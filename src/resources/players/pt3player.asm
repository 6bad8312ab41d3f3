; PT3 replay routine for the Z80: one AY chip, or a TurboSound pair of chips
; when assembled with TS=1 (chips selected by writing 0FFh / 0FEh to 0FFFDh).
;
; The build assembles this file for address BASE at several bases and derives
; the relocation lists from the differences, so every address the code uses
; must appear as a whole 16-bit word of a label.
;
; Entry points:
;   START      initialise with the module that follows the variables
;              (TurboSound: DE = the second module)
;   START+3    initialise with HL = module (TurboSound: DE = second module)
;   START+5    play one interrupt
;   START+8    mute
;   START+10   setup byte: bit 0 set = stop at the end instead of looping;
;              bit 7 is set each time the song wraps to its loop
;   START+11   address of the current byte of the position list (one chip)
;
; Playback follows the pattern interpreter of the editor exactly: a group of
; the channel byte code is first gathered (envelope type, ornament, sample,
; command) and then applied in the interpreter's order.

        org BASE

START:  ld hl,MODULE
        jr INIT
        jp PLAY
        jr MUTE
SETUP:  db 0
CURPOS: dw 0

; PT3 header offsets
H_TABLE equ 99
H_SPEED equ 100
H_LOOP  equ 102
H_PATS  equ 103
H_SMPS  equ 105
H_ORNS  equ 169
H_POSNS equ 201

; Per-chip block, addressed by IY
G_MOD     equ 0         ; module address
G_PATTAB  equ 2         ; pattern table address
G_POS     equ 4         ; current byte of the position list
G_LOOP    equ 6         ; position list byte of the loop position
G_NTAB    equ 8         ; note table address
G_DELAY   equ 10        ; ticks per line
G_DCNT    equ 11        ; ticks left before the next line
G_NOISE   equ 12        ; noise period of the pattern
G_ADDNOISE equ 13       ; sample noise offset (kept across ticks)
G_ENVBASE equ 14        ; envelope period of the last envelope line
G_ENVSLIDE equ 16       ; accumulated envelope slide
G_CENVDLY equ 18        ; ticks left before the next envelope slide step
G_ENVDLY  equ 19
G_ENVADD  equ 20        ; envelope slide step
G_LEVEL   equ 22        ; features level 0..2
G_SHAPEW  equ 23        ; nonzero: R13 is to be written
G_LINEENV equ 24        ; envelope period read on the current line
G_ENVSET  equ 26        ; nonzero: the current line started an envelope
G_STOP    equ 27        ; nonzero: silent (no positions, or ended unlooped)
G_R6      equ 28
G_R7      equ 29
G_R11     equ 30        ; and R12
G_R13     equ 32
G_CH      equ 33        ; three channel blocks

; Per-channel block, addressed by IX (output fields first, so that IY reaches
; them for every channel)
C_TONE    equ 0         ; tone period, 12 bits
C_AMP     equ 2         ; amplitude register
C_STRM    equ 3         ; byte stream of the pattern
C_CNT     equ 5         ; lines left before the next group
C_SKIP    equ 6         ; lines each group fills
C_PORN    equ 7         ; the stream's current ornament number
C_SMP     equ 8         ; sample address (loop, length, ticks)
C_ORN     equ 10        ; ornament address (loop, length, steps)
C_SPOS    equ 12
C_OPOS    equ 13
C_ON      equ 14        ; sound on (0/1)
C_NOTE    equ 15
C_SLTO    equ 16        ; portamento target note
C_TSDLY   equ 17
C_TSCNT   equ 18        ; 0: no tone slide
C_TSSTEP  equ 19
C_TDELTA  equ 21        ; portamento: target period minus start period
C_TSTYPE  equ 23        ; 0 glissando, 1 portamento
C_CURTS   equ 24        ; accumulated tone slide
C_ONOFF   equ 26        ; vibrato: ticks of sound
C_OFFON   equ 27        ; vibrato: ticks of silence
C_CURONOFF equ 28       ; 0: no vibrato
C_TACC    equ 29        ; kept sample tone shift
C_AMPSL   equ 31        ; sample volume slide, -15..15
C_ENVSL   equ 32        ; kept sample envelope shift
C_NOISL   equ 33        ; kept sample noise shift
C_VOL     equ 34        ; channel volume x 16
C_ENVON   equ 35        ; envelope switched on (0/1)
CHS       equ 36

G_NTABOFS equ G_CH+3*CHS
NTABSIZE  equ 194       ; 96 periods, and room for the shifted table 3
CHIPSIZE  equ G_NTABOFS+NTABSIZE

; ---------------------------------------------------------------- mute

MUTE:
        IF TS
        ld a,0FEh
        call MUTECHIP
        ld a,0FFh
MUTECHIP:
        ld bc,0FFFDh
        out (c),a
        ELSE
        ld bc,0FFFDh
        ENDIF
        ld e,0
        ld a,8
MUTE1:  ld b,0FFh
        out (c),a
        ld b,0BFh
        out (c),e
        inc a
        cp 11
        jr nz,MUTE1
        ret

; ---------------------------------------------------------------- init

INIT:   push ix
        push iy
        IF TS
        push de
        ENDIF
        push hl
        ld hl,VARS
        ld de,VARS+1
        ld bc,VARSIZE-1
        ld (hl),0
        ldir
        call GENVOL
        pop hl
        ld iy,CHIP1
        call INITCHIP
        IF TS
        pop hl
        ld iy,CHIP2
        call INITCHIP
        ENDIF
        ld hl,SETUP
        res 7,(hl)
        pop iy
        pop ix
        ret

; HL = module: the chip at IY starts at position 0.
INITCHIP:
        ld (iy+G_MOD),l
        ld (iy+G_MOD+1),h
        push iy
        pop de
        ld hl,G_NTABOFS
        add hl,de
        ld (iy+G_NTAB),l
        ld (iy+G_NTAB+1),h
        ex de,hl
        call MODADDR
        ld bc,H_TABLE
        add hl,bc
        ld a,(hl)
        call GENNOTES
        call LEVELOF
        ld (iy+G_LEVEL),a
        call MODADDR
        ld bc,H_SPEED
        add hl,bc
        ld a,(hl)
        ld (iy+G_DELAY),a
        inc hl
        inc hl
        ld c,(hl)               ; loop position
        inc hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        push bc
        call MODADDR
        add hl,de
        ld (iy+G_PATTAB),l
        ld (iy+G_PATTAB+1),h
        ld (iy+G_DCNT),1
        ld (iy+G_SHAPEW),1
        call CHANA
        ld b,3
IC0:    ld a,1
        call SETSAMPLE
        xor a
        call SETORN
        ld (ix+C_VOL),0F0h
        ld de,CHS
        add ix,de
        djnz IC0
        ; count the positions; the loop position stays inside the list
        call MODADDR
        ld de,H_POSNS
        add hl,de
        ld (iy+G_POS),l
        ld (iy+G_POS+1),h
        IF TS
        ELSE
        ld (CURPOS),hl
        ENDIF
        pop de                  ; e = loop position
        ld a,(hl)
        cp 0FFh
        jr z,IC4
        push hl
        ld c,0
IC1:    ld a,(hl)
        cp 0FFh
        jr z,IC2
        inc hl
        inc c
        jr nz,IC1
IC2:    ld a,c
        or a
        jr z,IC3                ; 256 positions
        ld a,e
        cp c
        jr c,IC3
        ld e,c
        dec e
IC3:    pop hl
        push hl
        ld d,0
        add hl,de
        ld (iy+G_LOOP),l
        ld (iy+G_LOOP+1),h
        pop hl
        ld a,(hl)
        jp SETPATTERN
IC4:    ld (iy+G_STOP),1
        ret

MODADDR:
        ld l,(iy+G_MOD)
        ld h,(iy+G_MOD+1)
        ret

; IX = channel A of the chip at IY.
CHANA:
        IF TS
        push iy
        pop ix
        push de
        ld de,G_CH
        add ix,de
        pop de
        ELSE
        ld ix,CHIP1+G_CH
        ENDIF
        ret

; Features level from the module's header text: "ProTracker 3." and its
; version digit (0..5 level 0, 7..9 level 2, else 1); a native header 1;
; anything else 0.
LEVELOF:
        call MODADDR
        ld de,PTTEXT
        ld b,13
        call MATCH
        jr nz,LV2
        ld a,(hl)
        cp '0'
        jr c,LV1
        cp '6'
        jr c,LV0
        cp '7'
        jr c,LV1
        cp '9'+1
        jr nc,LV1
        ld a,2
        ret
LV0:    xor a
        ret
LV1:    ld a,1
        ret
LV2:    call MODADDR
        ld de,NATTEXT
        ld b,17
        call MATCH
        jr z,LV1
        xor a
        ret
MATCH:  ld a,(de)
        cp (hl)
        ret nz
        inc de
        inc hl
        djnz MATCH
        ret
PTTEXT: db "ProTracker 3."
NATTEXT: db "Brisko Tracker II"

; Volume table: [volume][amplitude] = (volume * amplitude + 7) div 15,
; built by stepping the remainder.
GENVOL: ld hl,VOLTAB
        ld c,0
GV1:    ld de,7
        ld b,16
GV2:    ld (hl),d
        inc hl
        ld a,e
        add a,c
        cp 15
        jr c,GV3
        sub 15
        inc d
GV3:    ld e,a
        djnz GV2
        inc c
        bit 4,c
        jr z,GV1
        ret

; Note table A (0..4, above 4 as 4) to DE. Each table is kept as its top
; octave and, for every lower note, a 2-bit code k: period = (the period an
; octave up + 1 - k) / 2; the few periods that do not follow are listed.
; Table 3 is table 0 a note higher, under a period of its own.
GENNOTES:
        cp 5
        jr c,GN0
        ld a,4
GN0:    cp 3
        jr nz,GN1
        ex de,hl
        ld (hl),TABLE3LOW
        inc hl
        ld (hl),TABLE3HIGH
        inc hl
        ex de,hl
        xor a
GN1:    ld hl,NOTEPTRS
        add a,a
        ld c,a
        ld b,0
        add hl,bc
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        ld bc,24
        ldir
        push hl
        ld bc,21
        add hl,bc
        ld (T_EXC),hl
        pop hl
        push ix
        push de
        pop ix
        ld b,84
        ld c,12
GN2:    ld a,c
        and 3
        jr nz,GN3
        ld e,(hl)
        inc hl
GN3:    ld a,e
        and 3
        ld d,a
        srl e
        srl e
        push hl
        push de
        ld l,(ix-24)
        ld h,(ix-23)
        inc hl
        ld e,d
        ld d,0
        or a
        sbc hl,de
        srl h
        rr l
        ld de,(T_EXC)
        ld a,(de)
        cp c
        jr nz,GN4
        inc de
        ld a,(de)
        ld l,a
        inc de
        ld a,(de)
        ld h,a
        inc de
        ld (T_EXC),de
GN4:    ld (ix+0),l
        ld (ix+1),h
        inc ix
        inc ix
        pop de
        pop hl
        inc c
        djnz GN2
        pop ix
        ret

; ---------------------------------------------------------------- play

PLAY:   push ix
        push iy
        ld iy,CHIP1
        call TICK
        IF TS
        ld a,0FFh
        call SELECT
        ENDIF
        call OUTREGS
        IF TS
        ld iy,CHIP2
        call TICK
        ld a,0FEh
        call SELECT
        call OUTREGS
        ld a,0FFh
        call SELECT
        ENDIF
        pop iy
        pop ix
        ret

        IF TS
SELECT: ld bc,0FFFDh
        out (c),a
        ret
        ENDIF

; One tick of the chip at IY.
TICK:   ld a,(iy+G_STOP)
        or a
        jr nz,SILENCE
        dec (iy+G_DCNT)
        call z,LINE
        ret c
        ; the frame
        xor a
        ld (T_MIX),a
        ld (T_ADDENV),a
        call CHANA
        call CHANNEL
        ld de,CHS
        add ix,de
        call CHANNEL
        ld de,CHS
        add ix,de
        call CHANNEL
        ld a,(T_MIX)
        ld (iy+G_R7),a
        ld a,(iy+G_NOISE)
        add a,(iy+G_ADDNOISE)
        and 1Fh
        ld (iy+G_R6),a
        ld l,(iy+G_ENVBASE)
        ld h,(iy+G_ENVBASE+1)
        ld e,(iy+G_ENVSLIDE)
        ld d,(iy+G_ENVSLIDE+1)
        add hl,de
        ld a,(T_ADDENV)
        ld c,a
        rla
        sbc a,a
        ld b,a
        add hl,bc
        ld (iy+G_R11),l
        ld (iy+G_R11+1),h
        ; envelope slide, heard from the next tick on
        ld a,(iy+G_CENVDLY)
        or a
        ret z
        dec a
        ld (iy+G_CENVDLY),a
        ret nz
        ld a,(iy+G_ENVDLY)
        ld (iy+G_CENVDLY),a
        ld l,(iy+G_ENVADD)
        ld h,(iy+G_ENVADD+1)
        add hl,de
        ld (iy+G_ENVSLIDE),l
        ld (iy+G_ENVSLIDE+1),h
        ret

SILENCE:
        xor a
        ld (iy+G_CH+C_AMP),a
        ld (iy+G_CH+CHS+C_AMP),a
        ld (iy+G_CH+2*CHS+C_AMP),a
        scf
        ret

; The registers of the chip at IY to the selected chip; R13 only when a line
; started an envelope (or after the initialisation).
OUTR    MACRO ofs
        ld b,d
        out (c),l
        ld b,e
        ld a,(iy+ofs)
        out (c),a
        inc l
        ENDM

OUTREGS:
        ld bc,0FFFDh
        ld de,0FFBFh
        ld l,0
        OUTR G_CH+C_TONE
        OUTR G_CH+C_TONE+1
        OUTR G_CH+CHS+C_TONE
        OUTR G_CH+CHS+C_TONE+1
        OUTR G_CH+2*CHS+C_TONE
        OUTR G_CH+2*CHS+C_TONE+1
        OUTR G_R6
        OUTR G_R7
        OUTR G_CH+C_AMP
        OUTR G_CH+CHS+C_AMP
        OUTR G_CH+2*CHS+C_AMP
        OUTR G_R11
        OUTR G_R11+1
        ld a,(iy+G_SHAPEW)
        or a
        ret z
        ld (iy+G_SHAPEW),0
        OUTR G_R13
        ret

; ---------------------------------------------------------------- lines

; The next line of the chip at IY; carry set when the chip stopped at the end
; of the song.
LINE:   ld (iy+G_ENVSET),0
        call CHANA
        dec (ix+C_CNT)
        jr nz,LINEB
        ld l,(ix+C_STRM)
        ld h,(ix+C_STRM+1)
        ld a,(hl)
        or a
        jr nz,LINEA
        call NEXTPOS
        ret c
        call CHANA
LINEA:  call GROUP
LINEB:  ld de,CHS
        add ix,de
        dec (ix+C_CNT)
        call z,GROUP
        ld de,CHS
        add ix,de
        dec (ix+C_CNT)
        call z,GROUP
        ; the line's envelope period, when some channel started an envelope
        ld a,(iy+G_ENVSET)
        or a
        jr z,LINE1
        ld a,(iy+G_LINEENV)
        ld (iy+G_ENVBASE),a
        ld a,(iy+G_LINEENV+1)
        ld (iy+G_ENVBASE+1),a
LINE1:  ld a,(iy+G_DELAY)
        ld (iy+G_DCNT),a
        or a
        ret

; The end of a pattern: the next position, or the loop position after the
; last one (or a stop, with carry set, when looping is disabled).
NEXTPOS:
        ld l,(iy+G_POS)
        ld h,(iy+G_POS+1)
        inc hl
        ld a,(hl)
        cp 0FFh
        jr nz,NP1
        ld hl,SETUP
        set 7,(hl)
        bit 0,(hl)
        jr nz,NPSTOP
        ld l,(iy+G_LOOP)
        ld h,(iy+G_LOOP+1)
        ld a,(hl)
NP1:    ld (iy+G_POS),l
        ld (iy+G_POS+1),h
        IF TS
        ELSE
        ld (CURPOS),hl
        ENDIF
        call SETPATTERN
        or a
        ret
NPSTOP: ld (iy+G_STOP),1
        jp SILENCE

; A = position byte (pattern number x 3): the three streams start, each with
; one line to go, skip 1 and ornament 0; the pattern's noise is 0.
SETPATTERN:
        ld l,a
        ld h,0
        add hl,hl
        ld e,(iy+G_PATTAB)
        ld d,(iy+G_PATTAB+1)
        add hl,de
        ld (iy+G_NOISE),0
        call CHANA
        ld b,3
SP1:    ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        push hl
        call MODADDR
        add hl,de
        ld (ix+C_STRM),l
        ld (ix+C_STRM+1),h
        pop hl
        ld (ix+C_CNT),1
        ld (ix+C_SKIP),1
        ld (ix+C_PORN),0
        ld de,CHS
        add ix,de
        djnz SP1
        ret

; Reads the next event group of channel IX and applies it. While reading:
; B = envelope type (0 none, 15 off), C = ornament, D = sample, E = command.
GROUP:  ld l,(ix+C_STRM)
        ld h,(ix+C_STRM+1)
        ld bc,0
        ld d,b
        ld e,b
RG:     ld a,(hl)
        inc hl
        cp 50h
        jr c,RGLOW
        cp 0B0h
        jp c,RGNOTE
        jr z,RGB0
        cp 0C0h
        jr c,RGBX
        jp z,RGREL
        cp 0D0h
        jr c,RGVOL
        jp z,RGEMPTY
        cp 0F0h
        jr c,RGSMP
        and 0Fh                 ; F0..FF: envelope off, ornament, sample
        ld c,a
        ld (ix+C_PORN),a
        ld b,15
RGSMP2: ld a,(hl)
        inc hl
        srl a
        ld d,a
        jr RG
RGSMP:  sub 0D0h
        ld d,a
        jr RG
RGVOL:  rlca
        rlca
        rlca
        rlca
        and 0F0h
        ld (ix+C_VOL),a
        jr RG
RGB0:   ld b,15
        ld c,(ix+C_PORN)
        jr RG
RGBX:   sub 0B1h
        jr z,RGSKIP
        ld b,a
        call RGENVP
        ld c,(ix+C_PORN)
        jr RG
RGSKIP: ld a,(hl)
        inc hl
        ld (ix+C_SKIP),a
        jr RG
RGLOW:  cp 40h
        jr nc,RGORN
        cp 20h
        jr nc,RGNOISE
        cp 10h
        jr nc,RGENV
        or a                    ; command bytes 1..5, 8, 9
        jr z,RG
        cp 6
        jr c,RGCMD
        cp 8
        jr c,RG
        cp 10
        jr nc,RG
RGCMD:  ld e,a
        jr RG
RGNOISE:
        sub 20h
        ld (iy+G_NOISE),a
        jr RG
RGORN:  sub 40h
        ld c,a
        ld (ix+C_PORN),a
        jp nz,RG
        ld a,b                  ; ornament 0: envelope off unless a type is set
        or a
        jp nz,RG
        ld b,15
        jp RG
RGENV:  sub 10h                 ; 10..1F: envelope type, period, sample
        ld b,15
        jr z,RGENV0
        ld b,a
        call RGENVP
RGENV0: ld c,(ix+C_PORN)
        jr RGSMP2
RGENVP: ld a,(hl)
        inc hl
        ld (iy+G_LINEENV+1),a
        ld a,(hl)
        inc hl
        ld (iy+G_LINEENV),a
        ret

; Line bytes; then the parameters of the group's command.
RGEMPTY:
        ld a,0FFh
        jr RGLINE
RGREL:  ld a,0FEh
        jr RGLINE
RGNOTE: sub 50h
RGLINE: ld (T_NOTE),a
        ld a,e
        or a
        jr z,RGDONE
        ld a,(hl)
        inc hl
        ld (T_P1),a
        ld a,e
        cp 5
        jr z,RGVIB
        cp 3
        jr z,RGDONE
        cp 4
        jr z,RGDONE
        cp 9
        jr z,RGDONE
        cp 2
        jr nz,RGWORD
        inc hl                  ; the note distance: playback works it out
        inc hl
RGWORD: ; a step: kept as its size modulo 256 with its sign
        push de
        ld e,(hl)
        inc hl
        ld a,(hl)
        inc hl
        ld d,0
        rla
        ld a,e
        jr nc,RGW1
        neg
        jr z,RGW1
        ld a,e
        dec d
RGW1:   ld e,a
        ld (T_P2),de
        pop de
        jr RGDONE
RGVIB:  ld a,(T_P1)
        add a,a
        add a,a
        add a,a
        add a,a
        add a,(hl)
        inc hl
        ld (T_P1),a
RGDONE: ld (ix+C_STRM),l
        ld (ix+C_STRM+1),h
        ld a,(ix+C_SKIP)
        ld (ix+C_CNT),a

; The gathered group, in the interpreter's order: note, sample, envelope and
; ornament, command.
APPLY:  ld a,e
        cp 2
        jr nz,AP0
        ld a,(ix+C_NOTE)
        ld (T_PREVN),a
        ld a,(ix+C_CURTS)
        ld (T_PREVS),a
        ld a,(ix+C_CURTS+1)
        ld (T_PREVS+1),a
AP0:    ld a,(T_NOTE)
        cp 0FFh
        jr z,APENV
        ld (ix+C_ON),0
        cp 0FEh
        jr z,AP1
        ld (ix+C_NOTE),a
        ld (ix+C_ON),1
AP1:    xor a
        ld (ix+C_SPOS),a
        ld (ix+C_OPOS),a
        ld (ix+C_AMPSL),a
        ld (ix+C_NOISL),a
        ld (ix+C_ENVSL),a
        ld (ix+C_TSCNT),a
        ld (ix+C_CURONOFF),a
        ld (ix+C_CURTS),a
        ld (ix+C_CURTS+1),a
        ld (ix+C_TACC),a
        ld (ix+C_TACC+1),a
        or d
        call nz,SETSAMPLE
APENV:  ld a,b
        or a
        jr z,APENV0
        cp 15
        jr z,APENVOFF
        ld (ix+C_ENVON),1
        ld (iy+G_R13),a
        ld (iy+G_SHAPEW),a
        ld (iy+G_ENVSET),a
        xor a
        ld (iy+G_ENVSLIDE),a
        ld (iy+G_ENVSLIDE+1),a
        ld (iy+G_CENVDLY),a
        jr APORN
APENVOFF:
        ld (ix+C_ENVON),0
APORN:  ld a,c
        call SETORN
        jr APCMD
APENV0: ld a,c
        or a
        call nz,SETORN
APCMD:  ld a,e
        dec a
        ret m
        jr z,CMDGLISS
        dec a
        jr z,CMDPORTA
        dec a
        jr z,CMDSPOS
        dec a
        jr z,CMDOPOS
        dec a
        jr z,CMDVIB
        sub 3
        jr z,CMDENV
        ld a,(T_P1)             ; 9: speed, from the next reload on
        or a
        ret z
        ld (iy+G_DELAY),a
        ret
CMDSPOS:
        ld a,(T_P1)
        ld (ix+C_SPOS),a
        ret
CMDOPOS:
        ld a,(T_P1)
        ld (ix+C_OPOS),a
        ret
CMDVIB: ld a,(T_P1)
        ld b,a
        and 0Fh
        ld (ix+C_OFFON),a
        ld a,b
        rrca
        rrca
        rrca
        rrca
        and 0Fh
        ld (ix+C_ONOFF),a
        ld (ix+C_CURONOFF),a
        xor a
        ld (ix+C_TSCNT),a
        ld (ix+C_CURTS),a
        ld (ix+C_CURTS+1),a
        ret
CMDENV: ld a,(T_P1)
        ld (iy+G_ENVDLY),a
        ld (iy+G_CENVDLY),a
        ld hl,(T_P2)
        ld (iy+G_ENVADD),l
        ld (iy+G_ENVADD+1),h
        ret
CMDGLISS:
        ld a,(T_P1)
        ld (ix+C_TSDLY),a
        or a
        jr nz,CG1
        ld a,(iy+G_LEVEL)       ; delay 0 takes one step at level 2
        cp 2
        ld a,0
        jr nz,CG1
        inc a
CG1:    ld (ix+C_TSCNT),a
        ld hl,(T_P2)
        ld (ix+C_TSSTEP),l
        ld (ix+C_TSSTEP+1),h
        xor a
        ld (ix+C_TSTYPE),a
        ld (ix+C_CURONOFF),a
        ret
CMDPORTA:
        ld a,(T_NOTE)           ; with a note; without one from level 1 on
        cp 0FEh
        ret z
        jr c,CP1
        ld a,(iy+G_LEVEL)
        or a
        ret z
CP1:    ld a,(T_P1)
        ld (ix+C_TSDLY),a
        ld (ix+C_TSCNT),a
        ld a,(ix+C_NOTE)
        ld (ix+C_SLTO),a
        call PERIOD
        push hl
        ld a,(T_PREVN)
        ld (ix+C_NOTE),a
        call PERIOD
        ex de,hl
        pop hl
        or a
        sbc hl,de
        ld (ix+C_TDELTA),l
        ld (ix+C_TDELTA+1),h
        ld a,(iy+G_LEVEL)
        or a
        jr z,CP2
        ld de,(T_PREVS)
        ld (ix+C_CURTS),e
        ld (ix+C_CURTS+1),d
CP2:    ld e,(ix+C_CURTS)
        ld d,(ix+C_CURTS+1)
        or a
        sbc hl,de               ; delta - sliding, signed
        ld a,0
        jp po,CP3
        jp m,CP4                ; overflow: the sign bit reads inverted
        dec a
        jr CP4
CP3:    jp p,CP4
        dec a
CP4:    ld hl,(T_P2)            ; the step's size, then its sign
        bit 7,h
        call nz,NEGHL
        or a
        call nz,NEGHL
        ld (ix+C_TSSTEP),l
        ld (ix+C_TSSTEP+1),h
        ld (ix+C_TSTYPE),1
        ld (ix+C_CURONOFF),0
        ret
NEGHL:  push af
        xor a
        sub l
        ld l,a
        sbc a,a
        sub h
        ld h,a
        pop af
        ret

; A = sample number: its address to channel IX (the empty instrument when
; the module has none of that number).
SETSAMPLE:
        push de
        ld hl,NULLINST
        cp 32
        jr nc,SS1
        ld de,H_SMPS
        call INSTADDR
SS1:    ld (ix+C_SMP),l
        ld (ix+C_SMP+1),h
        pop de
        ret

; A = ornament number: its address to channel IX, from its first step.
SETORN: push de
        ld (ix+C_OPOS),0
        ld de,H_ORNS
        call INSTADDR
        ld (ix+C_ORN),l
        ld (ix+C_ORN+1),h
        pop de
        ret

; HL = address of entry A of the header table at offset DE.
INSTADDR:
        call MODADDR
        add hl,de
        add a,a
        ld e,a
        ld d,0
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld a,d
        or e
        ld hl,NULLINST
        ret z
        call MODADDR
        add hl,de
        ret

; HL = period of note A.
PERIOD: ld l,(iy+G_NTAB)
        ld h,(iy+G_NTAB+1)
        add a,a
        add a,l
        ld l,a
        jr nc,PE1
        inc h
PE1:    ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        ret

; ---------------------------------------------------------------- channels

; One tick of channel IX: tone and amplitude, and its share of the mixer,
; the noise and the envelope period.
CHANNEL:
        ld a,(ix+C_ON)
        or a
        jp z,CHOFF
        ld l,(ix+C_SMP)
        ld h,(ix+C_SMP+1)
        inc hl
        ld a,(ix+C_SPOS)
        cp (hl)
        jp nc,CHNOTICK
        inc hl
        add a,a
        add a,a
        add a,l
        ld l,a
        jr nc,CH1
        inc h
CH1:    ld b,(hl)               ; tick byte 0
        inc hl
        ld c,(hl)               ; tick byte 1
        inc hl
        push hl
        ; amplitude with the sample's volume slide
        ld a,(ix+C_AMPSL)
        bit 7,b
        jr z,CHA3
        bit 6,b
        jr z,CHA1
        cp 15
        jr z,CHA3
        inc a
        jr CHA2
CHA1:   cp 0F1h
        jr z,CHA3
        dec a
CHA2:   ld (ix+C_AMPSL),a
CHA3:   ld e,a
        ld a,c
        and 0Fh
        add a,e
        jp p,CHA4
        xor a
CHA4:   cp 16
        jr c,CHA5
        ld a,15
CHA5:   add a,(ix+C_VOL)
        ld e,a
        ld d,0
        ld hl,VOLTAB
        add hl,de
        ld a,(hl)
        bit 0,b
        jr nz,CHA6
        bit 0,(ix+C_ENVON)
        jr z,CHA6
        or 10h
CHA6:   ld (ix+C_AMP),a
        ; noise offset, or envelope offset
        ld a,b
        rra
        and 1Fh
        xor 10h
        sub 10h
        bit 7,c
        jr nz,CHA7
        add a,(ix+C_NOISL)
        ld (iy+G_ADDNOISE),a
        bit 5,c
        jr z,CHA8
        ld (ix+C_NOISL),a
        jr CHA8
CHA7:   add a,(ix+C_ENVSL)
        bit 5,c
        jr z,CHA7B
        ld (ix+C_ENVSL),a
CHA7B:  ld hl,T_ADDENV
        add a,(hl)
        ld (hl),a
CHA8:   ld a,c                  ; tone off, noise off to mixer bits 3 and 6
        and 90h
        rrca
        ld hl,T_MIX
        or (hl)
        ld (hl),a
        ; tone shift with its accumulation
        pop hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld l,(ix+C_TACC)
        ld h,(ix+C_TACC+1)
        add hl,de
        bit 6,c
        jr z,CHTONE
        ld (ix+C_TACC),l
        ld (ix+C_TACC+1),h
        jr CHTONE
CHNOTICK:
        ld (ix+C_AMP),0
        ld hl,0
CHTONE: ex de,hl
        ld l,(ix+C_ORN)
        ld h,(ix+C_ORN+1)
        ld c,(hl)               ; loop
        inc hl
        ld b,(hl)               ; length
        inc hl
        ld a,(ix+C_OPOS)
        cp b
        jr nc,CHT1
        add a,l
        ld l,a
        jr nc,CHT0
        inc h
CHT0:   ld a,(ix+C_NOTE)
        add a,(hl)              ; 8-bit sum read as signed
        jp p,CHT2
        xor a
        jr CHT3
CHT2:   cp 96
        jr c,CHT3
        ld a,95
        jr CHT3
CHT1:   ld a,(ix+C_NOTE)
CHT3:   ld h,a
        ld a,(ix+C_OPOS)
        inc a
        cp b
        jr c,CHT4
        ld a,c
CHT4:   ld (ix+C_OPOS),a
        ld a,h
        call PERIOD
        add hl,de
        ld e,(ix+C_CURTS)
        ld d,(ix+C_CURTS+1)
        add hl,de
        ld (ix+C_TONE),l
        ld a,h
        and 0Fh
        ld (ix+C_TONE+1),a
        ; tone slide: the step taken now is heard from the next tick on
        ld a,(ix+C_TSCNT)
        or a
        jr z,CHPOS
        dec a
        ld (ix+C_TSCNT),a
        jr nz,CHPOS
        ld l,(ix+C_TSSTEP)
        ld h,(ix+C_TSSTEP+1)
        add hl,de
        ld (ix+C_CURTS),l
        ld (ix+C_CURTS+1),h
        ld a,(ix+C_TSDLY)
        ld (ix+C_TSCNT),a
        ld a,(ix+C_TSTYPE)
        or a
        jr z,CHPOS
        ld e,(ix+C_TDELTA)      ; a portamento arrives when the sliding
        ld d,(ix+C_TDELTA+1)    ; reaches the distance in the step's direction
        bit 7,(ix+C_TSSTEP+1)
        jr z,CHS1
        ex de,hl
CHS1:   or a
        sbc hl,de
        jp pe,CHS2
        jp m,CHPOS
        jr CHARR
CHS2:   jp p,CHPOS
CHARR:  ld a,(ix+C_SLTO)
        ld (ix+C_NOTE),a
        xor a
        ld (ix+C_TSCNT),a
        ld (ix+C_CURTS),a
        ld (ix+C_CURTS+1),a
CHPOS:  ld l,(ix+C_SMP)         ; sample position: next tick, or the loop
        ld h,(ix+C_SMP+1)
        ld a,(ix+C_SPOS)
        inc a
        inc hl
        cp (hl)
        jr c,CHP1
        dec hl
        ld a,(hl)
CHP1:   ld (ix+C_SPOS),a
        jr CHEND
CHOFF:  ld (ix+C_AMP),0
CHEND:  ld hl,T_MIX
        srl (hl)
        ; vibrato: sound and silence in turn
        ld a,(ix+C_CURONOFF)
        or a
        ret z
        dec a
        ld (ix+C_CURONOFF),a
        ret nz
        ld a,(ix+C_ON)
        xor 1
        ld (ix+C_ON),a
        ld a,(ix+C_ONOFF)
        jr nz,CHV1
        ld a,(ix+C_OFFON)
CHV1:   ld (ix+C_CURONOFF),a
        ret

; An instrument of length 0: no sample tick, no ornament step.
NULLINST:
        db 0,0

        include "notetables.inc"

; ---------------------------------------------------------------- variables

CODEEND:
VARS    equ CODEEND
T_MIX   equ VARS                ; mixer being built
T_ADDENV equ VARS+1             ; this tick's sample envelope offsets
T_NOTE  equ VARS+2              ; line byte of the group: note, 0FEh release, 0FFh none
T_P1    equ VARS+3              ; first command parameter
T_P2    equ VARS+4              ; command step
T_PREVN equ VARS+6              ; note before the group (portamento)
T_PREVS equ VARS+7              ; sliding before the group (portamento)
T_EXC   equ VARS+9              ; note table exceptions being read
VOLTAB  equ VARS+11
CHIP1   equ VOLTAB+256
        IF TS
CHIP2   equ CHIP1+CHIPSIZE
VARSEND equ CHIP2+CHIPSIZE
        ELSE
VARSEND equ CHIP1+CHIPSIZE
        ENDIF
VARSIZE equ VARSEND-VARS
MODULE  equ VARSEND
