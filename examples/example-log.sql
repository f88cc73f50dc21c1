-- A small example log: a few contacts as a logging program would keep them.
INSERT INTO Contacts VALUES
 ('2024/03/01','14:30:00','K1AB','14.070','PACKET','20m','291','599','599','Jim','Boston','Suffolk','FN42','MA','Y','N','first packet QSO','12 Main St.' || char(13,10) || 'Boston MA 02101','','W1OP','bureau','tnx'),
 ('1998/07/12','09:05:30','DL1ABC','7.035','pactor2','40m','230','579','589','Jörg','München','','JN58','','Y','Y','worked him <3 times',NULL,'','','',''),
 ('2024/03/01','14:30:00','G4XYZ','14.205','SSB','20m','223','59','57','Ann','Leeds','','IO93','','N','N','',NULL,'Sunday net','','',''),
 ('2010/11/20','22:15:00','JA1XX','21.074','amtor','15m','339','599','599','Taro','Tokyo','','PM95','','Y','N','QSL via <bureau>: yes','','','','via JA1QSL',''),
 ('2015/05/05','05:05:05','VK2ZZ','3.580','CLOVER','80M','150','579','599','Bruce','Sydney','','QF56','NSW','N','N','  spaces around  ','PO Box 1' || char(13,10) || 'Sydney' || char(13,10) || 'Australia','','W1OP','','');
